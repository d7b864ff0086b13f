#include "DBaseDBTStream.h"

#include "DBaseStream.h"
#include "engine/dbformat/DBaseFiles.h"
#include "engine/dbformat/DBaseMemoFormat.h"

namespace kr {

tDBaseDBTStream::tDBaseDBTStream(tDBaseStream* Owner, const std::string& FileName)
    : Owner(Owner), FileName(FileName) {
    bool existed = false;
    Stream = OpenOrCreateDBaseMemo(FileName, Owner->ReadOnly, existed);
    // A new memo file is written front to back, as its table is.
    if (!existed) Stream->SetWriteBuffer(tDBStream::kWriteBufferSize);
    WriteBehind = !existed;
    // The texts of records read in order lie in order too.
    if (existed) Stream->SetReadBuffer(tDBStream::kReadAheadSize);
    existed ? ReadHeader() : WriteHeader();
    Buffer.resize(BlockSize);
}

tDBaseDBTStream::~tDBaseDBTStream() {
    try {
        Flush();
    } catch (const std::exception&) {
        // Nobody is left to tell; the owning table's Flush reports it.
    }
}

void tDBaseDBTStream::Flush() {
    if (NextBlockOutdated) {
        WriteDBaseMemoNextBlock(*Stream, NextBlock);
        NextBlockOutdated = false;
    }
    Stream->Flush();
}

void tDBaseDBTStream::WriteHeader() {
    TDBaseMemoHeader h;
    h.nextBlock = 1;
    h.baseName = Owner->BaseName;
    h.level = Owner->DBaseLevel;
    WriteDBaseMemoHeader(*Stream, h);
    BlockSize = kMemoDefaultBlockSize;
    NextBlock = 1;
}

void tDBaseDBTStream::ReadHeader() {
    const TDBaseMemoHeader h = ReadDBaseMemoHeader(*Stream, Owner->DBaseLevel, DBaseMemoLabel(FileName));
    BlockSize = h.blockSize;
    NextBlock = h.nextBlock;
}

std::uint32_t tDBaseDBTStream::WriteMemo(const std::string& Text) {
    if (Text.empty()) return 0;
    const std::uint32_t block = NextBlock;
    if (Owner->DBaseLevel == 0) {
        // A dBase III memo file gets dBase III text, so its other readers still find it.
        WriteDBaseMemo3Block(*Stream, block, BlockSize, Text);
        NextBlock += DBaseMemo3Blocks(Text.size(), BlockSize);
    } else {
        WriteDBaseMemoBlock(*Stream, block, BlockSize, Text);
        NextBlock += DBaseMemoBlocks(Text.size(), BlockSize);
    }
    if (WriteBehind) NextBlockOutdated = true;
    else WriteDBaseMemoNextBlock(*Stream, NextBlock);
    return block;
}

std::string tDBaseDBTStream::ReadMemo(std::uint32_t Block) { return *ReadMemoUpTo(Block, kMemoNoLimit); }

std::optional<std::string> tDBaseDBTStream::ReadMemoUpTo(std::uint32_t Block, std::size_t MaxLength) {
    if (Owner->DBaseLevel == 0) return ReadDBaseMemo3Text(*Stream, Block, Buffer, MaxLength);
    return ReadDBaseMemoBlock(*Stream, Block, BlockSize, MaxLength);
}

std::string tDBaseDBTStream::BlockProblem(std::uint32_t Block) {
    return DBaseMemoBlockProblem(*Stream, Block, BlockSize, Owner->DBaseLevel);
}

} // namespace kr
