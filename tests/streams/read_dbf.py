# Reads a dBase table and its memo file with dbfread and prints every record, one
# line each: the fields in Python notation (ascii) joined by " | ".
import sys

from dbfread import DBF

table = DBF(sys.argv[1], encoding="cp850", char_decode_errors="strict")
for field in table.fields:
    sys.stdout.write("%s %s %d %d\n" % (field.name, field.type, field.length, field.decimal_count))
for record in table:
    sys.stdout.write(" | ".join(ascii(v) for v in record.values()) + "\n")
