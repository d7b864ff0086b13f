#include "engine/QVDBFileFormat.h"

#include "engine/QVDBFileStream.h"

namespace kr::qvdb {

std::int32_t WriteAll(tcQVDBFileStream& stream, const void* buffer, std::uint32_t count) {
    const auto n = static_cast<std::int32_t>(count);
    return stream.Write(buffer, n) == n ? 0 : tQVFileStream::kShortTransfer;
}

std::int32_t ReadAll(tcQVDBFileStream& stream, void* buffer, std::uint32_t count) {
    const auto n = static_cast<std::int32_t>(count);
    return stream.Read(buffer, n) == n ? 0 : tQVFileStream::kShortTransfer;
}

} // namespace kr::qvdb
