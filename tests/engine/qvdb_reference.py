#!/usr/bin/python3
"""A second, independent reader and writer of the container database file (*.KYRDB).

Written from the file layout alone, without the engine's code, so that the engine's
files and this script's files check each other.

  qvdb_reference.py read FILE [--password P] [--seed TABLE=N ...] [--fresh] [--unpadded]
      Checks every byte that the layout fixes and prints the header, the directory,
      every table with its columns and free list, and every row slot with its field
      values ("SC" text unscrambled with the file's key and the table's seed; seeds
      not given are 0). Prints "ERROR: ..." lines and exits 1 on any fault.
      --fresh: every row slot's time stamp must lie within two days of now.
      --unpadded: the file may end with its content, short of 2048 bytes.

  qvdb_reference.py write FILE PLAN.json [--key N] [--seed TABLE=N ...]
      Writes a container file from a JSON description (--key and --seed replace the
      description's scramble key and table seeds):
        {"description": "Keyroll", "version": [1, 5], "password": "abc",
         "scramble_key": N, "header_flag": 1, "pad": true,
         "tables": [{"name": "Key", "record_size": 49, "seed": N,
                     "columns": [["ID", "LW", 4], ["Key", "SC", 40, counter?], ...],
                     "rows": [[1, "Mail"], ...],      # one value per column
                     "deleted": [2, 0]}]}             # free list, head first
      Texts are taken as code points 0-255, one byte each (code page 850 bytes).
      "pad": false leaves the file as long as its content instead of 2048 bytes.

Text output escapes bytes outside printable ASCII as \\xNN.
"""

import datetime
import json
import math
import struct
import sys

CODES = "RESIINLIBYWOLWLASNREDOEXSTCSCHASSCBLBBWBLBVACOCUDT"
FIXED_SIZES = {1: 1, 2: 2, 3: 4, 4: 1, 5: 2, 6: 4, 7: 4, 8: 4, 9: 8, 10: 8, 11: 10,
               17: 1, 18: 1, 19: 2, 20: 4, 21: 8, 22: 8, 23: 11}
ST, SC = 12, 16
END_MARKER = b"QVDBHeaderLastColumn"
HEADER_SIZE, DIR_ENTRY, TABLE_DEF, COLUMN_DEF, BLOCK_HEADER, SLOT_HEADER = 128, 64, 32, 48, 16, 24
MIN_FILE_SIZE = 2048
MAX_COLUMNS = 1025


def code_of(type_index):
    return CODES[2 * type_index:2 * type_index + 2]


def type_of(code):
    """The last of the 25 places holding the code ("RE" reads back as 9)."""
    found = None
    for i in range(25):
        if code_of(i) == code:
            found = i
    return found


def int32(v):
    v &= 0xFFFFFFFF
    return v - 0x100000000 if v & 0x80000000 else v


def upper_ascii(b):
    return bytes(c - 32 if 97 <= c <= 122 else c for c in b)


def show(b):
    return "'" + "".join(chr(c) if 32 <= c < 127 and c not in (39, 92) else "\\x%02x" % c for c in b) + "'"


# ---- scrambler ------------------------------------------------------------

def column_key(seed, place):
    s = int32(seed + place)
    if s % 2 == 0:
        return s // 2
    return (s + 1) // 2 if s > 0 else -((-s + 1) // 2)


def key_byte(col_key, db_key):
    k = int32(2 * col_key + db_key)
    if k < 0:
        k = -k  # -2**31 stays 2**31
    return (k & 0xFFFFFFFF) % 100


def encode(text, b):
    n = len(text)
    out = bytearray(n)
    for p in range(1, n + 1):
        c = text[p - 1]
        out[n - p] = (256 - c) % 256 if p % 2 == 0 else (c - b) % 256
    return bytes([(256 - n) % 256]) + bytes(out)


def decode(length_byte, places, b):
    n = (256 - length_byte) % 256
    out = bytearray(n)
    for p in range(1, n + 1):
        e = places[n - p]
        out[p - 1] = (256 - e) % 256 if p % 2 == 0 else (e + b) % 256
    return bytes(out)


# ---- 80-bit extended real, days from 1 January of year 1 --------------------

def ext80_encode(x):
    if x == 0:
        return bytes(10)
    sign = 0x8000 if x < 0 else 0
    m, e = math.frexp(abs(x))
    mantissa = int(m * (1 << 64))
    return struct.pack("<QH", mantissa, sign | (e - 1 + 16383))


def ext80_decode(b):
    mantissa, se = struct.unpack("<QH", b)
    exponent = se & 0x7FFF
    if exponent == 0 and mantissa == 0:
        return 0.0
    value = mantissa * 2.0 ** (exponent - 16383 - 63)
    return -value if se & 0x8000 else value


def now_days():
    now = datetime.datetime.now()
    midnight = datetime.datetime(now.year, now.month, now.day)
    return now.toordinal() + (now - midnight).total_seconds() / 86400.0


def password_check(password):
    s = len(password) + sum(password)
    return (s * s) & 0xFFFFFFFF if password else 0


# ---- reading ----------------------------------------------------------------

class Reader:
    def __init__(self, data, seeds, fresh, unpadded):
        self.data, self.seeds, self.fresh, self.unpadded = data, seeds, fresh, unpadded
        self.errors, self.out = [], []

    def error(self, text):
        self.errors.append("ERROR: " + text)

    def take(self, at, n, what):
        if at < 0 or at + n > len(self.data):
            raise EOFError("%s at %d needs %d bytes, the file has %d" % (what, at, n, len(self.data)))
        return self.data[at:at + n]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def i32(self, at):
        return struct.unpack_from("<i", self.data, at)[0]

    def zeros(self, at, n, what):
        if any(self.take(at, n, what)):
            self.error("%s: bytes %d..%d are not zero" % (what, at, at + n - 1))

    def bounded(self, at, capacity, what):
        raw = self.take(at, capacity + 1, what)
        n = raw[0]
        if n > capacity:
            self.error("%s: length %d over capacity %d" % (what, n, capacity))
            n = capacity
        if any(raw[1 + n:]):
            self.error("%s: places after the text are not zero" % what)
        return raw[1:1 + n]

    def run(self, password):
        h = self.take(0, HEADER_SIZE, "header")
        if h[0:4] != b"QVDB" or h[4:7] != b"\x00\x01\x00":
            self.error("magic and format bytes are %s" % h[0:7].hex())
        description = self.bounded(7, 30, "description")
        major, minor, table_count, dir_offset, data_offset, scramble_key, check = \
            struct.unpack_from("<IIIIIiI", h, 0x26)
        flag = h[0x42]
        self.zeros(0x43, 61, "header reserved")
        self.out.append("description %s" % show(description))
        self.out.append("version %d.%d" % (major, minor))
        self.out.append("tables %d dir %d data %d" % (table_count, dir_offset, data_offset))
        self.out.append("key %d check %d flag %d" % (scramble_key, check, flag))
        if password is not None and check != password_check(password):
            self.error("password check value %d, expected %d" % (check, password_check(password)))
            return
        if dir_offset != HEADER_SIZE:
            self.error("DirOffset %d" % dir_offset)

        tables = []
        at = dir_offset
        for t in range(table_count):
            name = self.bounded(at, 30, "table %d name" % t)
            if name != upper_ascii(name):
                self.error("table name %s is not upper-cased" % show(name))
            kind, record_size = struct.unpack_from("<iI", self.take(at, DIR_ENTRY, "directory entry"), 0x1F)
            self.zeros(at + 0x27, 25, "directory entry reserved")
            if kind != 0:
                self.error("table %s: directory kind %d" % (show(name), kind))
            at += DIR_ENTRY
            self.take(at, TABLE_DEF, "table definition")
            def_kind, column_count, record_count, free_head = struct.unpack_from("<iIIi", self.data, at)
            self.zeros(at + 0x10, 16, "table definition reserved")
            if def_kind != 0:
                self.error("table %s: definition kind %d" % (show(name), def_kind))
            if not 1 <= column_count <= MAX_COLUMNS:
                raise EOFError("table %s: column count %d" % (show(name), column_count))
            at += TABLE_DEF
            columns, offset = [], 0
            for c in range(column_count):
                self.take(at, COLUMN_DEF, "column definition")
                cname = self.bounded(at, 30, "column name")
                code = self.data[at + 0x1F:at + 0x21].decode("latin-1")
                size, counter = struct.unpack_from("<II", self.data, at + 0x21)
                self.zeros(at + 0x29, 7, "column definition reserved")
                ctype = type_of(code)
                if ctype is None:
                    self.error("column %s: unknown type code %r" % (show(cname), code))
                    ctype = 0
                last = c == column_count - 1
                if last != (cname == END_MARKER):
                    self.error("column %s at place %d: the end marker must be the last column" % (show(cname), c))
                if last:
                    ctype = 0
                    if code != "RE" or size != 0:
                        self.error("end marker stored as %s size %d" % (code, size))
                elif ctype in FIXED_SIZES and size != FIXED_SIZES[ctype]:
                    self.error("column %s: size %d for type %s" % (show(cname), size, code))
                if ctype != 7 and counter != 0:
                    self.error("column %s: counter %d on a column without autoincrement" % (show(cname), counter))
                columns.append((cname, ctype, code, size, counter, offset))
                offset += size + (1 if ctype in (ST, SC) else 0)
                at += COLUMN_DEF
            if offset > record_size:
                self.error("table %s: columns end at %d, record size %d" % (show(name), offset, record_size))
            tables.append((name, record_size, record_count, free_head, columns))

        if table_count and data_offset != at:
            self.error("DataOffset %d, the directory ends at %d" % (data_offset, at))
        if not table_count and data_offset != HEADER_SIZE:
            self.error("DataOffset %d in a file without tables" % data_offset)

        at = data_offset
        for t, (name, record_size, record_count, free_head, columns) in enumerate(tables):
            number, data_size = struct.unpack_from("<II", self.take(at, BLOCK_HEADER, "block header"), 0)
            self.zeros(at + 8, 8, "block header reserved")
            if number != t:
                self.error("block %d carries table number %d" % (t, number))
            slot = SLOT_HEADER + record_size
            if data_size % slot:
                raise EOFError("table %s: DataSize %d is not a multiple of %d" % (show(name), data_size, slot))
            if data_size // slot != record_count:
                self.error("table %s: record count %d, block holds %d" % (show(name), record_count, data_size // slot))
            at += BLOCK_HEADER
            self.take(at, data_size, "row slots")
            self.table(name, record_size, free_head, columns, at, data_size // slot, scramble_key)
            at += data_size

        if len(self.data) != (at if self.unpadded else max(MIN_FILE_SIZE, at)):
            self.error("file is %d bytes long, content ends at %d" % (len(self.data), at))

    def table(self, name, record_size, free_head, columns, at, rows, scramble_key):
        seed = self.seeds.get(name, 0)
        self.out.append("table %s recsize %d rows %d free %d" % (show(name), record_size, rows, free_head))
        for place, (cname, ctype, code, size, counter, offset) in enumerate(columns):
            self.out.append("  column %d %s %s size %d offset %d counter %d"
                            % (place, show(cname), code if place < len(columns) - 1 else "end", size, offset, counter))
        slot = SLOT_HEADER + record_size
        links = []
        for r in range(rows):
            base = at + r * slot
            links.append((self.i32(base + 10), self.i32(base + 14)))
        # The free list from its head: previous link -2 at the head, then each member's predecessor.
        members, prev, row = [], -2, free_head
        while row != -1:
            if not 0 <= row < rows or row in members:
                self.error("table %s: free list runs to row %d" % (show(name), row))
                break
            if links[row][0] != prev:
                self.error("table %s: row %d has previous link %d, expected %d" % (show(name), row, links[row][0], prev))
            members.append(row)
            prev, row = row, links[row][1]
        self.out.append("  free list %s" % (" ".join(str(m) for m in members) or "empty"))
        for r in range(rows):
            base = at + r * slot
            deleted = links[r] != (-1, -1)
            if deleted and r not in members:
                self.error("table %s: row %d has links %s but is not on the free list" % (show(name), r, links[r]))
            stamp = ext80_decode(self.data[base:base + 10])
            if not 1.0 <= stamp < 3652060.0:
                self.error("table %s: row %d time stamp %r" % (show(name), r, stamp))
            elif self.fresh and abs(stamp - now_days()) > 2.0:
                self.error("table %s: row %d time stamp %r is not recent" % (show(name), r, stamp))
            self.zeros(base + 18, 6, "slot header reserved")
            row_data = self.data[base + SLOT_HEADER:base + slot]
            values = []
            for place, (cname, ctype, code, size, counter, offset) in enumerate(columns[:-1]):
                values.append("%s=%s" % (cname.decode("latin-1"),
                                         self.value(ctype, row_data, offset, size, column_key(seed, place), scramble_key,
                                                    "%s row %d column %s" % (show(name), r, show(cname)))))
            state = "live" if not deleted else "deleted(%d,%d)" % links[r]
            self.out.append("  row %d %s %s" % (r, state, " ".join(values)))

    def value(self, ctype, row, offset, size, col_key, scramble_key, what):
        def fmt(f):
            return struct.unpack_from(f, row, offset)[0]
        if ctype in (1, 2, 3, 4, 5, 6, 7, 21):
            return str(fmt({1: "<b", 2: "<h", 3: "<i", 4: "<B", 5: "<H", 6: "<I", 7: "<I", 21: "<q"}[ctype]))
        if ctype in (8, 9, 10):
            return repr(fmt("<f" if ctype == 8 else "<d"))
        if ctype in (11, 23):
            return repr(ext80_decode(row[offset:offset + 10]))
        if ctype == 22:
            return "%d/10000" % fmt("<q")
        if ctype in (17, 18, 19, 20):
            return "bool(%s)" % row[offset:offset + FIXED_SIZES[ctype]].hex()
        if ctype == ST:
            return show(row[offset + 1:offset + 1 + min(row[offset], size)])
        if ctype == 13:
            field = row[offset:offset + size]
            return show(field.split(b"\x00", 1)[0])
        if ctype == 14:
            return show(row[offset:offset + 1])
        if ctype == SC:
            field = row[offset:offset + size + 1]
            n = (256 - field[0]) % 256
            if n > size:
                self.error("%s: scrambled length %d over size %d" % (what, n, size))
                return "?"
            if any(field[1 + n:]):
                self.error("%s: places after the scrambled text are not zero" % what)
            return show(decode(field[0], field[1:], key_byte(col_key, scramble_key)))
        return "hex(%s)" % row[offset:offset + size].hex()


def options(argv):
    """--password P, --key N, --seed TABLE=N (tables by upper-cased name), --fresh, --unpadded."""
    found = {"password": None, "key": None, "seeds": {}, "fresh": False, "unpadded": False}
    args = iter(argv)
    for arg in args:
        if arg in ("--fresh", "--unpadded"):
            found[arg[2:]] = True
        elif arg == "--password":
            found["password"] = next(args).encode("utf-8", "surrogateescape")
        elif arg == "--key":
            found["key"] = int(next(args), 0)
        elif arg == "--seed":
            table, value = next(args).split("=", 1)
            found["seeds"][upper_ascii(table.encode("latin-1"))] = int(value, 0)
        else:
            raise SystemExit("unknown argument %s" % arg)
    return found


def read(argv):
    path, opts = argv[0], options(argv[1:])
    with open(path, "rb") as f:
        reader = Reader(f.read(), opts["seeds"], opts["fresh"], opts["unpadded"])
    try:
        reader.run(opts["password"])
    except EOFError as e:
        reader.error(str(e))
    print("\n".join(reader.out + reader.errors))
    return 1 if reader.errors else 0


# ---- writing ----------------------------------------------------------------

def text_bytes(s):
    return s.encode("latin-1")


def bounded_field(b, capacity):
    b = b[:capacity]
    return bytes([len(b)]) + b + bytes(capacity - len(b))


def write(argv):
    path, plan_path, opts = argv[0], argv[1], options(argv[2:])
    with open(plan_path, encoding="utf-8") as f:
        plan = json.load(f)
    password = text_bytes(plan.get("password", ""))
    scramble_key = int32(opts["key"] if opts["key"] is not None else plan.get("scramble_key", 0))
    major, minor = plan.get("version", [0, 0])
    tables = plan.get("tables", [])

    directory = bytearray()
    blocks = bytearray()
    for number, t in enumerate(tables):
        record_size = t["record_size"]
        seed = opts["seeds"].get(upper_ascii(text_bytes(t["name"])), t.get("seed", 0))
        columns = t["columns"]
        entry = bytearray(DIR_ENTRY)
        entry[0:31] = bounded_field(upper_ascii(text_bytes(t["name"])), 30)
        struct.pack_into("<iI", entry, 0x1F, 0, record_size)
        directory += entry

        layout, offset = [], 0
        for c in columns:
            ctype = type_of(c[1])
            size = FIXED_SIZES.get(ctype, c[2])
            layout.append((ctype, size, offset))
            offset += size + (1 if ctype in (ST, SC) else 0)

        deleted = t.get("deleted", [])
        free_head = deleted[0] if deleted else -1
        slot = SLOT_HEADER + record_size
        data = bytearray()
        stamp = ext80_encode(now_days())
        for r, values in enumerate(t["rows"]):
            prev, nxt = -1, -1
            if r in deleted:
                k = deleted.index(r)
                prev = -2 if k == 0 else deleted[k - 1]
                nxt = deleted[k + 1] if k + 1 < len(deleted) else -1
            row = bytearray(record_size)
            for place, ((ctype, size, off), v) in enumerate(zip(layout, values)):
                if ctype in (1, 2, 3, 4, 5, 6, 7, 21, 22):
                    fmt = {1: "<b", 2: "<h", 3: "<i", 4: "<B", 5: "<H", 6: "<I", 7: "<I", 21: "<q", 22: "<q"}[ctype]
                    struct.pack_into(fmt, row, off, v)
                elif ctype in (8, 9, 10):
                    struct.pack_into("<f" if ctype == 8 else "<d", row, off, v)
                elif ctype == ST:
                    row[off:off + size + 1] = bounded_field(text_bytes(v), size)
                elif ctype == SC:
                    plain = text_bytes(v)[:size]
                    scrambled = encode(plain, key_byte(column_key(seed, place), scramble_key))
                    row[off:off + size + 1] = scrambled + bytes(size + 1 - len(scrambled))
                else:
                    raw = bytes.fromhex(v)
                    row[off:off + len(raw)] = raw
            header = stamp + struct.pack("<ii", prev, nxt) + bytes(6)
            data += header + row
        rows = len(t["rows"])

        definition = bytearray(TABLE_DEF)
        struct.pack_into("<iIIi", definition, 0, 0, len(columns) + 1, rows, free_head)
        directory += definition
        for (ctype, size, off), c in zip(layout + [(0, 0, offset)], columns + [[END_MARKER.decode(), "RE", 0]]):
            cdef = bytearray(COLUMN_DEF)
            cdef[0:31] = bounded_field(text_bytes(c[0]), 30)
            cdef[0x1F:0x21] = c[1].encode()
            struct.pack_into("<II", cdef, 0x21, size, c[3] if len(c) > 3 else 0)
            directory += cdef
        block = bytearray(BLOCK_HEADER)
        struct.pack_into("<II", block, 0, number, rows * slot)
        blocks += block + data

    header = bytearray(HEADER_SIZE)
    header[0:7] = b"QVDB\x00\x01\x00"
    header[7:38] = bounded_field(text_bytes(plan.get("description", "")), 30)
    struct.pack_into("<IIIIIiI", header, 0x26, major, minor, len(tables), HEADER_SIZE,
                     HEADER_SIZE + len(directory), scramble_key, password_check(password))
    header[0x42] = plan.get("header_flag", 0)
    content = bytes(header) + bytes(directory) + bytes(blocks)
    if plan.get("pad", True) and len(content) < MIN_FILE_SIZE:
        content += bytes(MIN_FILE_SIZE - len(content))
    with open(path, "wb") as f:
        f.write(content)
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "read":
        sys.exit(read(sys.argv[2:]))
    if len(sys.argv) >= 4 and sys.argv[1] == "write":
        sys.exit(write(sys.argv[2:]))
    sys.exit(__doc__)
