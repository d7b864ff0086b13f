/*
 * Keeps a table's memo file open, with only its header values: the block size and the next free
 * block.
 */
#include "engine/DBaseDBT.h"

#include "engine/dbformat/DBaseFiles.h"
#include "engine/dbformat/DBaseMemoFormat.h"

namespace kr {

tcDBaseDBT::tcDBaseDBT(const std::string& FileName, std::int32_t Level) : Level(Level), FileName(FileName) {
    bool existed = false;
    Stream = OpenOrCreateDBaseMemo(FileName, false, existed);
    // Buffer is sized after this, to the block size the file holds or to the default that a fresh
    // header sets.
    existed ? ReadHeader() : WriteHeader();
    Buffer.resize(BlockSize);
}

tcDBaseDBT::~tcDBaseDBT() = default;

void tcDBaseDBT::WriteHeader() {
    TDBaseMemoHeader h;
    h.nextBlock = 0;
    h.level = Level;
    WriteDBaseMemoHeader(*Stream, h);
    BlockSize = kMemoDefaultBlockSize;
    NextBlock = 0;
}

void tcDBaseDBT::ReadHeader() {
    const TDBaseMemoHeader h = ReadDBaseMemoHeader(*Stream, Level, DBaseMemoLabel(FileName));
    BlockSize = h.blockSize;
    NextBlock = h.nextBlock;
}

} // namespace kr
