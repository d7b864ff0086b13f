/*
 * Whole-buffer transfers over the database file stream, and the 16-byte header that opens each
 * table's data block. A transfer counts as done only when the stream moves every requested byte;
 * any shortfall becomes the stream's short-transfer code, so callers test for 0 alone.
 */
#include "engine/QVDBFileFormat.h"

#include "engine/QVDBFileStream.h"
#include "platform/core/LittleEndian.h"

#include <algorithm>

namespace kr::qvdb {

std::int32_t WriteAll(tcQVDBFileStream& stream, const void* buffer, std::uint32_t count) {
    const auto n = static_cast<std::int32_t>(count);
    return stream.Write(buffer, n) == n ? 0 : tQVFileStream::kShortTransfer;
}

std::int32_t ReadAll(tcQVDBFileStream& stream, void* buffer, std::uint32_t count) {
    const auto n = static_cast<std::int32_t>(count);
    return stream.Read(buffer, n) == n ? 0 : tQVFileStream::kShortTransfer;
}

void MakeBlockHeader(std::uint8_t* block, std::int32_t tableNumber, std::uint32_t dataSize) {
    // Bytes past the table number and data size stay zero, so the header is fully defined when
    // written.
    std::fill(block, block + kBlockHeaderSize, std::uint8_t{0});
    PutLE32(block + kBlockTableNumber, static_cast<std::uint32_t>(tableNumber));
    PutLE32(block + kBlockDataSize, dataSize);
}

std::int32_t WriteBlockHeader(tcQVDBFileStream& stream, std::int32_t tableNumber, std::uint32_t dataSize) {
    std::uint8_t block[kBlockHeaderSize];
    MakeBlockHeader(block, tableNumber, dataSize);
    return WriteAll(stream, block, sizeof block);
}

} // namespace kr::qvdb
