#pragma once

#include "platform/core/Streams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kr {

// The memo file of an engine dBase table: its header only, no memo texts.
class tcDBaseDBT {
public:
    // Opens an existing file and reads its header, or creates it with a header whose
    // next free block is 0 and which names no table.
    tcDBaseDBT(const std::string& FileName, std::int32_t Level);
    virtual ~tcDBaseDBT();

    void WriteHeader();
    void ReadHeader();

    std::int32_t Level;
    std::string FileName;
    std::unique_ptr<TFileStream> Stream;
    std::uint32_t BlockSize = 512;
    std::vector<std::uint8_t> Buffer;
    std::uint32_t NextBlock = 0;
};

} // namespace kr
