#pragma once

#include "engine/dbformat/DBFieldType.h"
#include "platform/core/Streams.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kr {

// The dBase table file (little-endian): a 32-byte header, one 32-byte descriptor per
// field, the terminator 0x0D, then the records (deletion flag + field data each).

constexpr std::size_t kDBaseHeaderSize = 32;
constexpr std::size_t kDBaseDescriptorSize = 32;
constexpr std::size_t kDBaseMaxFields = 128;
constexpr std::size_t kDBaseFieldNameLength = 10;

constexpr std::uint8_t kDBaseVersion3 = 0x03;      // dBase III, no memo file
constexpr std::uint8_t kDBaseVersion3Memo = 0x83;  // dBase III with memo file
constexpr std::uint8_t kDBaseVersion4Memo = 0x8B;  // dBase IV with memo file

constexpr std::uint8_t kDBaseTerminator = 0x0D;
// Some dBase III writers put one zero byte behind the terminator, which the header
// length then counts.
constexpr std::uint8_t kDBaseHeaderPad = 0x00;
constexpr std::uint8_t kDBaseRecordLive = 0x20;
constexpr std::uint8_t kDBaseRecordDeleted = 0x2A;

struct TDBaseTableHeader {
    std::uint8_t version = 0;
    std::uint8_t year = 0;  // year - 1900 before 2000, year - 2000 from then on
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;  // position of the first record
    std::uint16_t recordLength = 0;  // field data + the deletion flag
    std::uint8_t indexFlag = 0;      // byte 28: 1 announces an index directory
};

// Writes every byte of the 32 (the unused ones zero).
void EncodeDBaseTableHeader(const TDBaseTableHeader& h, std::uint8_t out[kDBaseHeaderSize]);
TDBaseTableHeader DecodeDBaseTableHeader(const std::uint8_t in[kDBaseHeaderSize]);

// The header's year byte: 1999 gives 99, 2000 gives 0, 2024 gives 24.
std::uint8_t DBaseYearByte(int year);
// A header stamped with today's date.
TDBaseTableHeader DBaseHeaderToday(std::uint8_t version, std::uint32_t recordCount,
                                   std::uint16_t headerLength, std::uint16_t recordLength);

// Bytes per field descriptor in a table of this version: 48 in the later dBase layout
// (version 0x04, or 0x8C with a memo file), 32 in all the others.
std::size_t DBaseDescriptorSizeOf(std::uint8_t version);

// The kind of table a version byte marks when it is one that keeps its fields or
// memo texts in another layout ("Visual FoxPro", "FoxPro", "dBase 7"); empty for
// dBase III and IV and any version byte this reader takes as dBase III.
std::string DBaseKindNotRead(std::uint8_t version);

// Version byte written for a level: 0x03 at level 0, 0x8B at level 1, 0 at any other.
std::uint8_t DBaseVersionOfLevel(std::int32_t level);

// Writes today's 32-byte header at offset 0: the level's version byte, the record
// count, the low 16 bits of the header length and the record length dataLength + 1.
void WriteDBaseTableHeader(TStream& s, std::int32_t level, std::uint32_t recordCount, std::uint32_t headerLength,
                           std::uint16_t dataLength);

// A table's header as read, with what it announces beside the table file.
struct TDBaseOpenedHeader {
    TDBaseTableHeader header;
    std::int32_t level = 0;  // 0x8B: 1; any other version: 0
    std::string memoFile;    // the announced memo file (0x83, 0x8B) as found on disk; empty otherwise
    std::string indexFile;   // the announced index directory (byte 28 is 1) as found; empty otherwise
};

// Reads the 32 header bytes at offset 0 of the table `tableFile`; a file shorter
// than them raises EStreamError saying so.
TDBaseTableHeader ReadDBaseTableHeaderBytes(TStream& s, const std::string& tableFile);
// The same, with the files beside the table that the header announces.
TDBaseOpenedHeader ReadDBaseTableHeader(TStream& s, const std::string& tableFile);

struct TDBaseFieldDescriptor {
    std::string name;  // at most 10 bytes are stored
    char letter = 0;   // C, N, L, D, M (or what another writer put there)
    std::uint8_t width = 0;
    std::uint8_t decimals = 0;
    // Set by the descriptor reader: the type of the letter; an unknown letter takes
    // the type of the descriptor before, the first one C.
    std::int32_t type = dftText;
};

// Name cut to 10 bytes with a zero byte behind it; every unused byte zero.
void EncodeDBaseFieldDescriptor(const TDBaseFieldDescriptor& d, std::uint8_t out[kDBaseDescriptorSize]);
// The name is the bytes up to the first zero, at most 11, cut to 10 and upper-cased.
TDBaseFieldDescriptor DecodeDBaseFieldDescriptor(const std::uint8_t in[kDBaseDescriptorSize]);

// Type letter of a type code; 0 for a code outside 0 to 4.
char DBaseFieldLetter(std::int32_t type);
// Type code of a letter (F counts as N); any other letter keeps `previous`.
std::int32_t DBaseFieldTypeOf(char letter, std::int32_t previous);
// L fields are 1 byte, D 8 and M 10 wide, whatever was asked or stored.
std::int32_t DBaseFieldWidth(std::int32_t type, std::int32_t width);

// The descriptors of a table, read from offset 32 of `s`. Reading stops at a
// terminator where the next descriptor would begin, at the end of the header, or at
// 128 descriptors, and never reads a descriptor at or past headerLength. `dataStart`
// gets the position of the first record: the header length, or the position behind
// the descriptors when the header length is too short to hold them. The byte before
// it (the terminator) is read too, so a file that does not hold the header it
// announces, such as a new table's 32-byte header alone, raises EStreamError, which
// says where the file ends.
std::vector<TDBaseFieldDescriptor> ReadDBaseFieldDescriptors(TStream& s, std::uint32_t headerLength,
                                                             std::uint32_t& dataStart);

} // namespace kr
