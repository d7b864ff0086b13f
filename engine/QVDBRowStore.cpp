/*
 * Keeps a record table's row slots in fixed-size blocks and moves them to and from a file stream
 * with gathered I/O. Grow and Add extend the store by whole blocks without moving the slots
 * already held. ReadFrom replaces everything with one allocation split into blocks and one read.
 * WriteTo sends a head and all slots in one write. Clear drops both the block pointers and their
 * memory, so each failed read leaves an empty store.
 */
#include "engine/QVDBRowStore.h"

#include "engine/uOSFileStream.h"

#include <algorithm>
#include <cstring>
#include <sys/uio.h>

namespace kr {

namespace {
constexpr std::size_t kBlockBytes = 64 * 1024;
}

// A slot size below 1 becomes 1, and a block holds at least one slot: 100-byte slots give 655 per
// block, and a slot over 64 KiB gets a block of its own.
tQVDBRowStore::tQVDBRowStore(std::int32_t slotSize)
    : slotSize_(std::max<std::int32_t>(slotSize, 1)),
      perBlock_(std::max<std::size_t>(kBlockBytes / static_cast<std::size_t>(slotSize_), 1)) {}

void tQVDBRowStore::Grow(std::int32_t count) {
    // Rounds up: 656 slots at 655 per block need 2 blocks. Blocks are only ever added here, never
    // released.
    const std::size_t blocks = (static_cast<std::size_t>(count) + perBlock_ - 1) / perBlock_;
    while (blocks_.size() < blocks) {
        memory_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(BlockBytes()));
        blocks_.push_back(memory_.back().get());
    }
    count_ = count;
}

std::uint8_t* tQVDBRowStore::Add() {
    // Block memory comes as it is: the slot is cleared as it is handed out.
    const std::int32_t row = count_;
    Grow(count_ + 1);
    return static_cast<std::uint8_t*>(std::memset(Slot(row), 0, static_cast<std::size_t>(slotSize_)));
}

void tQVDBRowStore::Clear() {
    blocks_.clear();
    memory_.clear();
    count_ = 0;
}

bool tQVDBRowStore::ReadFrom(tQVFileStream& stream, std::uint32_t size) {
    Clear();
    // Bytes past the last whole slot are not read.
    const auto count = static_cast<std::int32_t>(size / static_cast<std::uint32_t>(slotSize_));
    const std::size_t blocks = (static_cast<std::size_t>(count) + perBlock_ - 1) / perBlock_;
    if (blocks > 0) {
        memory_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(blocks * BlockBytes()));
        for (std::size_t b = 0; b < blocks; ++b) blocks_.push_back(memory_.back().get() + b * BlockBytes());
    }
    count_ = count;
    // One read for all slots (whole blocks but the last), straight into the blocks.
    const std::size_t total = static_cast<std::size_t>(count) * static_cast<std::size_t>(slotSize_);
    // With no rows this is a null pointer of length 0.
    iovec part{blocks > 0 ? blocks_.front() : nullptr, total};
    // One iovec is enough only because the blocks lie back to back in the single allocation made
    // above.
    if (stream.ReadGathered(&part, 1) == static_cast<std::int64_t>(total)) return true;
    Clear();
    return false;
}

std::int32_t tQVDBRowStore::WriteTo(tQVFileStream& stream, const void* head, std::size_t headSize) const {
    // The head and the slots in one write; blocks that lie back to back go as one.
    std::vector<iovec> parts;
    parts.reserve(blocks_.size() + 1);
    parts.push_back(iovec{const_cast<void*>(head), headSize});
    std::size_t left = static_cast<std::size_t>(Size());
    for (std::size_t b = 0; left > 0; ++b) {
        const std::size_t n = std::min(left, BlockBytes());
        iovec& last = parts.back();
        // Blocks from ReadFrom's allocation merge into one part; blocks added later by Grow each
        // lie apart and usually get their own.
        if (b > 0 && static_cast<std::uint8_t*>(last.iov_base) + last.iov_len == blocks_[b])
            last.iov_len += n;
        else
            parts.push_back(iovec{blocks_[b], n});
        left -= n;
    }
    const auto total = static_cast<std::int64_t>(headSize) + Size();
    return stream.WriteGathered(parts.data(), parts.size()) == total ? 0 : tQVFileStream::kShortTransfer;
}

} // namespace kr
