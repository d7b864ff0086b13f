/*
 * Encodes and decodes the fixed dBase table header and its field descriptors, and maps field
 * letters to the engine's field types. ReadDBaseTableHeader reads the header bytes, derives the
 * level from the version byte, and finds the memo and index companions the header calls for.
 * ReadDBaseFieldDescriptors then walks the descriptors after the header up to the terminator and
 * reports where record data begins. WriteDBaseTableHeader writes a header stamped with the current
 * date.
 */
#include "engine/dbformat/DBaseTableFormat.h"

#include "engine/dbformat/DBaseFiles.h"
#include "platform/core/BoundedString.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cstring>

namespace kr {

void EncodeDBaseTableHeader(const TDBaseTableHeader& h, std::uint8_t out[kDBaseHeaderSize]) {
    std::memset(out, 0, kDBaseHeaderSize);
    out[0] = h.version;
    out[1] = h.year;
    out[2] = h.month;
    out[3] = h.day;
    PutLE32(out + 4, h.recordCount);
    PutLE16(out + 8, h.headerLength);
    PutLE16(out + 10, h.recordLength);
    out[28] = h.indexFlag;
}

TDBaseTableHeader DecodeDBaseTableHeader(const std::uint8_t in[kDBaseHeaderSize]) {
    TDBaseTableHeader h;
    h.version = in[0];
    h.year = in[1];
    h.month = in[2];
    h.day = in[3];
    h.recordCount = GetLE32(in + 4);
    h.headerLength = GetLE16(in + 8);
    h.recordLength = GetLE16(in + 10);
    h.indexFlag = in[28];
    return h;
}

std::uint8_t DBaseYearByte(int year) {
    // Years before 2000 are stored as year - 1900 and later ones as year - 2000, so 1995 gives 95
    // and 2010 gives 10.
    return static_cast<std::uint8_t>(year < 2000 ? year - 1900 : year - 2000);
}

TDBaseTableHeader DBaseHeaderToday(std::uint8_t version, std::uint32_t recordCount,
                                   std::uint16_t headerLength, std::uint16_t recordLength) {
    int y = 0, m = 0, d = 0;
    DecodeDate(Now(), y, m, d);
    TDBaseTableHeader h;
    h.version = version;
    h.year = DBaseYearByte(y);
    h.month = static_cast<std::uint8_t>(m);
    h.day = static_cast<std::uint8_t>(d);
    h.recordCount = recordCount;
    h.headerLength = headerLength;
    h.recordLength = recordLength;
    return h;
}

// Low three bits equal to 4 select 48-byte descriptors, so both 0x04 and 0x8C (0x8C & 7 = 4) take
// 48.
std::size_t DBaseDescriptorSizeOf(std::uint8_t version) { return (version & 0x07) == 0x04 ? 48 : kDBaseDescriptorSize; }

// Gives a name for each version byte listed and the empty text for every other byte.
std::string DBaseKindNotRead(std::uint8_t version) {
    switch (version) {
    case 0x30:
    case 0x31:
    case 0x32: return "Visual FoxPro";
    case 0xF5:
    case 0xFB: return "FoxPro";
    case 0x04:
    case 0x8C: return "dBase 7";
    default: return {};
    }
}

std::uint8_t DBaseVersionOfLevel(std::int32_t level) {
    switch (level) {
    case 0: return kDBaseVersion3;
    case 1: return kDBaseVersion4Memo;
    default: return 0;
    }
}

void WriteDBaseTableHeader(TStream& s, std::int32_t level, std::uint32_t recordCount, std::uint32_t headerLength,
                           std::uint16_t dataLength) {
    std::uint8_t buf[kDBaseHeaderSize];
    EncodeDBaseTableHeader(DBaseHeaderToday(DBaseVersionOfLevel(level), recordCount,
                                            static_cast<std::uint16_t>(headerLength),
                                            static_cast<std::uint16_t>(dataLength + 1)),
                           buf);
    s.SetPosition(0);
    s.WriteBuffer(buf, sizeof buf);
}

TDBaseTableHeader ReadDBaseTableHeaderBytes(TStream& s, const std::string& tableFile) {
    std::uint8_t buf[kDBaseHeaderSize];
    const std::int64_t size = s.Size();
    if (size < static_cast<std::int64_t>(kDBaseHeaderSize))
        throw EStreamError(DBaseTableLabel(tableFile) + " is " + std::to_string(size) + " bytes long, shorter than its " +
                           std::to_string(kDBaseHeaderSize) + "-byte header.");
    s.SetPosition(0);
    s.ReadBuffer(buf, sizeof buf);
    return DecodeDBaseTableHeader(buf);
}

TDBaseOpenedHeader ReadDBaseTableHeader(TStream& s, const std::string& tableFile) {
    TDBaseOpenedHeader o;
    o.header = ReadDBaseTableHeaderBytes(s, tableFile);
    // Only the dBase IV memo version reads as level 1. Every other version byte, known or not,
    // reads as level 0.
    o.level = o.header.version == kDBaseVersion4Memo ? 1 : 0;
    if (o.header.version == kDBaseVersion3Memo || o.header.version == kDBaseVersion4Memo)
        o.memoFile = ExistingDBaseCompanion(tableFile, ".DBT");
    if (o.header.indexFlag == 1) o.indexFile = ExistingDBaseCompanion(tableFile, ".MDX");
    return o;
}

void EncodeDBaseFieldDescriptor(const TDBaseFieldDescriptor& d, std::uint8_t out[kDBaseDescriptorSize]) {
    std::memset(out, 0, kDBaseDescriptorSize);
    const std::size_t n = std::min(d.name.size(), kDBaseFieldNameLength);
    std::memcpy(out, d.name.data(), n);
    out[11] = static_cast<std::uint8_t>(d.letter);
    out[16] = d.width;
    out[17] = d.decimals;
}

TDBaseFieldDescriptor DecodeDBaseFieldDescriptor(const std::uint8_t in[kDBaseDescriptorSize]) {
    TDBaseFieldDescriptor d;
    // The name ends at the first zero byte of its 11 bytes, is bounded to the field-name length,
    // and is upper-cased in ASCII.
    d.name = UpperCaseAscii(Bounded(ZeroTerminated(in, 11), kDBaseFieldNameLength));
    d.letter = static_cast<char>(in[11]);
    d.width = in[16];
    d.decimals = in[17];
    return d;
}

char DBaseFieldLetter(std::int32_t type) {
    switch (type) {
    case dftText: return 'C';
    case dftNumber: return 'N';
    case dftLogical: return 'L';
    case dftDate: return 'D';
    case dftMemo: return 'M';
    default: return 0;
    }
}

std::int32_t DBaseFieldTypeOf(char letter, std::int32_t previous) {
    switch (letter) {
    case 'C': return dftText;
    case 'N':
    case 'F': return dftNumber;
    case 'L': return dftLogical;
    case 'D': return dftDate;
    case 'M': return dftMemo;
    // An unknown letter takes the type of the field before it. For the first field, that is the
    // dftText the reader starts with.
    default: return previous;
    }
}

std::int32_t DBaseFieldWidth(std::int32_t type, std::int32_t width) {
    switch (type) {
    // The fixed widths of L, D and M fields replace whatever width is given; other types keep
    // theirs.
    case dftLogical: return 1;
    case dftDate: return 8;
    case dftMemo: return 10;
    default: return width;
    }
}

std::vector<TDBaseFieldDescriptor> ReadDBaseFieldDescriptors(TStream& s, std::uint32_t headerLength,
                                                             std::uint32_t& dataStart) {
    std::vector<TDBaseFieldDescriptor> fields;
    const std::int64_t size = s.Size();
    auto requireHeader = [&](std::int64_t end) {
        if (size < end)
            throw EStreamError("The table file ends inside its header: it is " + std::to_string(size) +
                               " bytes long, its header takes " + std::to_string(end) + ".");
    };
    // The whole header length must lie within the file before any descriptor is read.
    requireHeader(headerLength);
    std::uint32_t pos = kDBaseHeaderSize;
    s.SetPosition(pos);
    std::uint8_t buf[kDBaseDescriptorSize];
    std::int32_t type = dftText;
    // A descriptor is taken only when it lies wholly inside the header.
    while (fields.size() < kDBaseMaxFields && pos + kDBaseDescriptorSize <= headerLength) {
        // One byte is read first, so the terminator can be seen without reading a whole descriptor
        // past it.
        s.ReadBuffer(buf, 1);
        if (buf[0] == kDBaseTerminator) break;
        s.ReadBuffer(buf + 1, kDBaseDescriptorSize - 1);
        fields.push_back(DecodeDBaseFieldDescriptor(buf));
        // The assignment carries the type forward for the next descriptor's unknown letter.
        type = fields.back().type = DBaseFieldTypeOf(fields.back().letter, type);
        pos += kDBaseDescriptorSize;
    }
    // The + 1 steps past the terminator's byte: if the loop stops at pos 96 and headerLength is
    // 96, data starts at 97. A larger headerLength wins.
    dataStart = std::max(headerLength, pos + 1);
    requireHeader(dataStart);
    s.SetPosition(dataStart - 1);
    // Reading the byte just before the data leaves the stream positioned at dataStart, and
    // requireHeader above has made sure that byte exists.
    s.ReadBuffer(buf, 1);
    return fields;
}

} // namespace kr
