#pragma once

#include "platform/core/Streams.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kr {

// The dBase memo file (little-endian): blocks of BlockSize bytes, block 0 the header,
// memo texts from block 1 on. Level 1 (dBase IV) blocks begin with the marker
// FF FF 08 00 and the text's length; level 0 (dBase III) text runs up to 0x1A.

constexpr std::size_t kMemoHeaderSize = 23;
constexpr std::uint32_t kMemoDefaultBlockSize = 512;
constexpr std::uint32_t kMemoBlockMarker = 0x0008FFFF;
constexpr std::size_t kMemoBlockHeaderSize = 8;
constexpr std::uint8_t kMemoEndOfText = 0x1A;
constexpr std::size_t kMemoBaseNameLength = 9;

struct TDBaseMemoHeader {
    std::uint32_t nextBlock = 1;
    std::string baseName;  // the table's name, at most 9 bytes stored
    std::int32_t level = 1;
    std::uint32_t blockSize = kMemoDefaultBlockSize;
};

// The 23 header bytes of a new memo file: next block, base name at 8, 3 (level 0)
// or 0 (level 1) at 17, the block size 512 as the bytes 02 00 at 21.
void EncodeDBaseMemoHeader(const TDBaseMemoHeader& h, std::uint8_t out[kMemoHeaderSize]);
// Only the next block and, at level 1, the block size count; level 0 is always 512.
// A stored block size of 0 would put every block at offset 0 and cannot be
// counted in, so it is read as 512.
TDBaseMemoHeader DecodeDBaseMemoHeader(const std::uint8_t in[kMemoHeaderSize], std::int32_t level);

// The header at offset 0 of the memo file: written from h, or read at the level. A
// file shorter than the header raises EStreamError, its text beginning with `label`
// (DBaseMemoLabel).
void WriteDBaseMemoHeader(TStream& s, const TDBaseMemoHeader& h);
TDBaseMemoHeader ReadDBaseMemoHeader(TStream& s, std::int32_t level, const std::string& label);

// Blocks a level-1 text of `length` bytes occupies together with its block header.
std::uint32_t DBaseMemoBlocks(std::uint64_t length, std::uint32_t blockSize);
// Blocks a level-0 text of `length` bytes occupies with its two end-of-text bytes.
std::uint32_t DBaseMemo3Blocks(std::uint64_t length, std::uint32_t blockSize);

// Writes the level-1 block header and the text at block `block`.
void WriteDBaseMemoBlock(TStream& s, std::uint32_t block, std::uint32_t blockSize, const std::string& text);
// Writes a level-0 text ended by two end-of-text bytes at block `block`.
void WriteDBaseMemo3Block(TStream& s, std::uint32_t block, std::uint32_t blockSize, const std::string& text);
constexpr std::size_t kMemoNoLimit = std::numeric_limits<std::size_t>::max();

// Both readers answer nullopt for a text longer than maxLength, having read no more
// of it than that.
// Level 1: the text of block `block`; empty when the block lacks the marker. A block
// or length past the end of the file raises EStreamError. The length is compared
// with maxLength before any of the text is read.
std::optional<std::string> ReadDBaseMemoBlock(TStream& s, std::uint32_t block, std::uint32_t blockSize,
                                              std::size_t maxLength = kMemoNoLimit);
// Level 0: the text from block `block` up to the first 0x1A or the end of the file,
// read a block at a time through `buffer` (one block long); a block at or past the
// end reads as the empty text.
std::optional<std::string> ReadDBaseMemo3Text(TStream& s, std::uint32_t block, std::vector<std::uint8_t>& buffer,
                                              std::size_t maxLength = kMemoNoLimit);

// Why block `block` holds no text of the memo file's level; empty when it does. The
// readers above take a missing marker or block for the empty text; an import must not.
// Level 1: the block lies inside the file, begins with the marker and its text ends
// inside the file. Level 0: the block lies inside the file and is no level-1 block.
std::string DBaseMemoBlockProblem(TStream& s, std::uint32_t block, std::uint32_t blockSize, std::int32_t level);

// Stores the next free block in the first four bytes.
void WriteDBaseMemoNextBlock(TStream& s, std::uint32_t nextBlock);

} // namespace kr
