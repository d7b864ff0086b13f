#pragma once

#include <cstdint>

namespace kr {

class tcQVDBFileStream;

// Byte layout of the container file: the 128-byte header, one directory group per
// table (entry, table definition, column definitions), then one data block per
// table (block header, row slots). All integers little-endian.
namespace qvdb {

constexpr std::uint32_t kHeaderSize = 128;
constexpr std::uint32_t kHdrMagic = 0x00;          // "QVDB", 0, 1, 0
// The reader ignores the magic, except when all four of its bytes are zero: a save
// in place zeroes them before it writes anything else and writes them last, so a
// file it left half written is refused as damaged.
constexpr std::uint32_t kMagicSize = 4;
constexpr std::uint32_t kHdrDescription = 0x07;    // bounded string of 30
constexpr std::uint32_t kHdrVersionMajor = 0x26;
constexpr std::uint32_t kHdrVersionMinor = 0x2A;
constexpr std::uint32_t kHdrTableCount = 0x2E;
constexpr std::uint32_t kHdrDirOffset = 0x32;
constexpr std::uint32_t kHdrDataOffset = 0x36;
constexpr std::uint32_t kHdrScrambleKey = 0x3A;
constexpr std::uint32_t kHdrPasswordCheck = 0x3E;
constexpr std::uint32_t kHdrFlag = 0x42;

constexpr std::uint32_t kDirEntrySize = 64;
constexpr std::uint32_t kDirName = 0x00;           // bounded string of 30
constexpr std::uint32_t kDirKind = 0x1F;
constexpr std::uint32_t kDirRecordSize = 0x23;

constexpr std::uint32_t kTableDefSize = 32;
constexpr std::uint32_t kDefKind = 0x00;
constexpr std::uint32_t kDefColumnCount = 0x04;
constexpr std::uint32_t kDefRecordCount = 0x08;
constexpr std::uint32_t kDefFreeHead = 0x0C;

constexpr std::uint32_t kColumnDefSize = 48;
constexpr std::uint32_t kColName = 0x00;           // bounded string of 30
constexpr std::uint32_t kColType = 0x1F;           // two letters
constexpr std::uint32_t kColSize = 0x21;
constexpr std::uint32_t kColCounter = 0x25;

constexpr std::uint32_t kBlockHeaderSize = 16;
constexpr std::uint32_t kBlockTableNumber = 0x00;
constexpr std::uint32_t kBlockDataSize = 0x04;

constexpr std::uint32_t kSlotHeaderSize = 24;
constexpr std::uint32_t kSlotTimestamp = 0x00;     // 80-bit extended real
constexpr std::uint32_t kSlotPrev = 0x0A;
constexpr std::uint32_t kSlotNext = 0x0E;

// A record size above this cannot come from a sound file: no table of the
// program's has rows anywhere near it, and a damaged entry must not make the
// reader reserve gigabytes.
constexpr std::uint32_t kMaxStoredRecordSize = 1u << 24;

// Whole transfers: 0, or -3 when the stream moved fewer bytes.
std::int32_t WriteAll(tcQVDBFileStream& stream, const void* buffer, std::uint32_t count);
std::int32_t ReadAll(tcQVDBFileStream& stream, void* buffer, std::uint32_t count);

// The header in front of a table's data block, made in `block`
// (kBlockHeaderSize bytes) or written (0, or -3 on a short write).
void MakeBlockHeader(std::uint8_t* block, std::int32_t tableNumber, std::uint32_t dataSize);
std::int32_t WriteBlockHeader(tcQVDBFileStream& stream, std::int32_t tableNumber, std::uint32_t dataSize);

} // namespace qvdb
} // namespace kr
