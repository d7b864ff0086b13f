#pragma once

#include "platform/core/Streams.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kr {

class tDBaseStream;

// The memo file beside a dBase table: texts in numbered blocks. Writes level 1,
// reads level 1 and level 0; the level is the owning table's.
class tDBaseDBTStream {
public:
    // Opens an existing file and reads its header, or creates it with a new header.
    tDBaseDBTStream(tDBaseStream* Owner, const std::string& FileName);
    virtual ~tDBaseDBTStream();

    void WriteHeader();
    void ReadHeader();
    // The block that now begins the text; 0 for an empty text.
    std::uint32_t WriteMemo(const std::string& Text);
    std::string ReadMemo(std::uint32_t Block);
    // The same text, or nullopt when it is longer than MaxLength: a level-1 text is
    // then not read at all, a level-0 one no further than that.
    std::optional<std::string> ReadMemoUpTo(std::uint32_t Block, std::size_t MaxLength);
    // Why the block holds no text of this file's kind, which ReadMemo would read as
    // empty or as foreign bytes; empty when it holds one.
    std::string BlockProblem(std::uint32_t Block);
    // Writes the next free block into the header of a new file, then every
    // buffered byte; EStreamError when the file does not take them.
    void Flush();

    tDBaseStream* Owner;
    std::string FileName;
    std::unique_ptr<TFileStream> Stream;
    std::uint32_t BlockSize = 512;
    std::vector<std::uint8_t> Buffer;
    std::uint32_t NextBlock = 1;
    // A new file is written front to back and gets its header's next free block
    // at Flush; an existing one with every text.
    bool WriteBehind = false;
    bool NextBlockOutdated = false;
};

} // namespace kr
