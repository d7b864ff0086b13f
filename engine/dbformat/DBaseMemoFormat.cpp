/*
 * Lays out and reads dBase memo files at two levels. Level 1 texts carry a block header with a
 * marker and a length, and level 0 texts run up to an end-of-text byte. Writers place a text at
 * block * blockSize and keep the next free block in the file header. Readers return one block's
 * text, answering nullopt past a length limit. DBaseMemoBlockProblem states why a block holds no
 * valid text where the readers would quietly answer empty.
 */
#include "DBaseMemoFormat.h"

#include "platform/core/LittleEndian.h"
#include "platform/core/Exceptions.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kr {

namespace {

// A remaining length above this is checked against the file size before the text buffer is grown.
constexpr std::size_t kMemoLengthCheckedAbove = 65536;

std::int64_t BlockOffset(std::uint32_t block, std::uint32_t blockSize) {
    return static_cast<std::int64_t>(block) * static_cast<std::int64_t>(blockSize);
}

std::string BeyondTheEnd(std::uint64_t block) {
    return "memo block " + std::to_string(block) + " lies beyond the end of the memo file";
}

std::string RunsPastTheEnd(std::uint32_t block) {
    return "the text of memo block " + std::to_string(block) + " runs past the end of the memo file";
}

} // namespace

void EncodeDBaseMemoHeader(const TDBaseMemoHeader& h, std::uint8_t out[kMemoHeaderSize]) {
    std::memset(out, 0, kMemoHeaderSize);
    PutLE32(out, h.nextBlock);
    std::memcpy(out + 8, h.baseName.data(), std::min(h.baseName.size(), kMemoBaseNameLength));
    out[17] = h.level == 0 ? 3 : 0;
    // The block size is stored high byte first at 21 and 22, so 512 gives 02 00. The default is
    // always written, whatever h.blockSize holds.
    out[21] = static_cast<std::uint8_t>(kMemoDefaultBlockSize >> 8);
    out[22] = static_cast<std::uint8_t>(kMemoDefaultBlockSize & 0xFF);
}

TDBaseMemoHeader DecodeDBaseMemoHeader(const std::uint8_t in[kMemoHeaderSize], std::int32_t level) {
    TDBaseMemoHeader h;
    h.level = level;
    h.nextBlock = GetLE32(in);
    // Level 1 reads that same big-endian pair, so the bytes 04 00 give 1024.
    h.blockSize = level == 0 ? kMemoDefaultBlockSize : static_cast<std::uint32_t>(in[21] * 256 + in[22]);
    if (h.blockSize == 0) h.blockSize = kMemoDefaultBlockSize;
    return h;
}

void WriteDBaseMemoHeader(TStream& s, const TDBaseMemoHeader& h) {
    std::uint8_t buf[kMemoHeaderSize];
    EncodeDBaseMemoHeader(h, buf);
    s.SetPosition(0);
    s.WriteBuffer(buf, sizeof buf);
}

TDBaseMemoHeader ReadDBaseMemoHeader(TStream& s, std::int32_t level, const std::string& label) {
    std::uint8_t buf[kMemoHeaderSize];
    const std::int64_t size = s.Size();
    if (size < static_cast<std::int64_t>(kMemoHeaderSize))
        throw EStreamError(label + " is " + std::to_string(size) + " bytes long, shorter than its " +
                           std::to_string(kMemoHeaderSize) + "-byte header.");
    s.SetPosition(0);
    s.ReadBuffer(buf, sizeof buf);
    return DecodeDBaseMemoHeader(buf, level);
}

std::uint32_t DBaseMemoBlocks(std::uint64_t length, std::uint32_t blockSize) {
    // The block header's 8 bytes are added before dividing. A 100-byte text gives 108 / 512 + 1 =
    // 1 block, and a 600-byte text gives 608 / 512 + 1 = 2.
    return static_cast<std::uint32_t>((length + kMemoBlockHeaderSize) / blockSize + 1);
}

std::uint32_t DBaseMemo3Blocks(std::uint64_t length, std::uint32_t blockSize) {
    // Rounds up after adding the two end bytes, so 510 bytes fill one 512-byte block and 511 bytes
    // need two.
    return static_cast<std::uint32_t>((length + 2 + blockSize - 1) / blockSize);
}

void WriteDBaseMemoBlock(TStream& s, std::uint32_t block, std::uint32_t blockSize, const std::string& text) {
    std::string data(kMemoBlockHeaderSize, '\0');
    PutLE32(reinterpret_cast<std::uint8_t*>(data.data()), kMemoBlockMarker);
    PutLE32(reinterpret_cast<std::uint8_t*>(data.data()) + 4, static_cast<std::uint32_t>(text.size()));
    data += text;
    s.SetPosition(BlockOffset(block, blockSize));
    // The header and the text go out in one write, and the rest of the last block is not padded.
    s.WriteBuffer(data.data(), data.size());
}

void WriteDBaseMemo3Block(TStream& s, std::uint32_t block, std::uint32_t blockSize, const std::string& text) {
    const std::uint8_t end[2] = {kMemoEndOfText, kMemoEndOfText};
    s.SetPosition(BlockOffset(block, blockSize));
    s.WriteBuffer(text.data(), text.size());
    s.WriteBuffer(end, sizeof end);
}

std::optional<std::string> ReadDBaseMemoBlock(TStream& s, std::uint32_t block, std::uint32_t blockSize,
                                              std::size_t maxLength) {
    const std::int64_t start = BlockOffset(block, blockSize);
    s.SetPosition(start);
    // Most texts fit their first block: one read takes block header and text.
    std::vector<std::uint8_t> first(std::max<std::size_t>(blockSize, kMemoBlockHeaderSize));
    // Read answers how many bytes arrived, so a first block cut short by the end of the file is
    // still used. Fewer than the 8 header bytes throws.
    const std::size_t got = s.Read(first.data(), first.size());
    if (got < kMemoBlockHeaderSize) throw EStreamError(BeyondTheEnd(block));
    if (GetLE32(first.data()) != kMemoBlockMarker) return std::string();
    const std::uint32_t length = GetLE32(first.data() + 4);
    if (length > maxLength) return std::nullopt;
    // With blockSize 512 and a length of 1000, 504 bytes come from this first read and the
    // remaining 496 are read on from the stream's position.
    const std::size_t inFirst = std::min<std::size_t>(length, got - kMemoBlockHeaderSize);
    std::string text(reinterpret_cast<const char*>(first.data()) + kMemoBlockHeaderSize, inFirst);
    const std::size_t rest = length - inFirst;
    if (rest == 0) return text;
    // A damaged length must not ask for gigabytes before the short read is found.
    if (rest > kMemoLengthCheckedAbove && s.Position() + static_cast<std::int64_t>(rest) > s.Size())
        throw EStreamError(RunsPastTheEnd(block));
    text.resize(length);
    if (s.Read(text.data() + inFirst, rest) != rest) throw EStreamError(RunsPastTheEnd(block));
    return text;
}

std::optional<std::string> ReadDBaseMemo3Text(TStream& s, std::uint32_t block, std::vector<std::uint8_t>& buf,
                                              std::size_t maxLength) {
    std::string text;
    const std::int64_t size = s.Size();
    // Level 0 stores no block size, so the buffer's length serves as one.
    std::int64_t pos = BlockOffset(block, static_cast<std::uint32_t>(buf.size()));
    s.SetPosition(pos);
    while (pos < size) {
        const std::size_t n = s.Read(buf.data(), buf.size());
        if (n == 0) break;
        const auto end = std::find(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n), kMemoEndOfText);
        // The check comes before appending, so the text never grows past maxLength. The
        // subtraction cannot wrap because text.size() stays within maxLength.
        if (static_cast<std::size_t>(end - buf.begin()) > maxLength - text.size()) return std::nullopt;
        text.append(buf.begin(), end);
        // An end byte inside this chunk ends the text. Otherwise the whole chunk was text and
        // reading goes on.
        if (end != buf.begin() + static_cast<std::ptrdiff_t>(n)) break;
        pos += static_cast<std::int64_t>(n);
    }
    return text;
}

std::string DBaseMemoBlockProblem(TStream& s, std::uint32_t block, std::uint32_t blockSize, std::int32_t level) {
    const std::string where = "memo block " + std::to_string(block);
    const std::int64_t start = BlockOffset(block, blockSize);
    const std::int64_t size = s.Size();
    if (start >= size) return BeyondTheEnd(block);
    std::uint8_t head[kMemoBlockHeaderSize] = {};
    s.SetPosition(start);
    const std::size_t got = s.Read(head, sizeof head);
    // With fewer than 4 bytes read, no marker can be present.
    const bool marked = got >= 4 && GetLE32(head) == kMemoBlockMarker;
    if (level == 0)
        return marked ? where + " holds a dBase IV memo text, but the table is marked as dBase III" : std::string();
    if (!marked) return where + " holds no dBase IV memo text";
    if (got < kMemoBlockHeaderSize ||
        start + static_cast<std::int64_t>(kMemoBlockHeaderSize) + GetLE32(head + 4) > size)
        return RunsPastTheEnd(block);
    return {};
}

void WriteDBaseMemoNextBlock(TStream& s, std::uint32_t nextBlock) {
    std::uint8_t b[4];
    PutLE32(b, nextBlock);
    // Only the first four bytes are rewritten, and the rest of the header stays as it is.
    s.SetPosition(0);
    s.WriteBuffer(b, sizeof b);
}

} // namespace kr
