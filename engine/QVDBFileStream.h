#pragma once

#include "engine/uOSFileStream.h"

namespace kr {

// The container database's file stream: it adds nothing of its own; the container
// creates its streams through this class.
class tcQVDBFileStream : public tQVFileStream {
public:
    explicit tcQVDBFileStream(const std::string& fileName) : tQVFileStream(fileName) {}
    std::int32_t Read(void* buffer, std::int32_t count) override { return tQVFileStream::Read(buffer, count); }
    std::int32_t Write(const void* buffer, std::int32_t count) override { return tQVFileStream::Write(buffer, count); }
};

} // namespace kr
