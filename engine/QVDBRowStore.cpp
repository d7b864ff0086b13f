#include "engine/QVDBRowStore.h"

#include "engine/uOSFileStream.h"

#include <algorithm>

namespace kr {

namespace {
constexpr std::size_t kBlockBytes = 64 * 1024;
}

tQVDBRowStore::tQVDBRowStore(std::int32_t slotSize)
    : slotSize_(std::max<std::int32_t>(slotSize, 1)),
      perBlock_(std::max<std::size_t>(kBlockBytes / static_cast<std::size_t>(slotSize_), 1)) {}

void tQVDBRowStore::Grow(std::int32_t count) {
    const std::size_t blocks = (static_cast<std::size_t>(count) + perBlock_ - 1) / perBlock_;
    const std::size_t bytes = perBlock_ * static_cast<std::size_t>(slotSize_);
    while (blocks_.size() < blocks) blocks_.push_back(std::make_unique<std::uint8_t[]>(bytes));
    count_ = count;
}

std::uint8_t* tQVDBRowStore::Add() {
    // Blocks are made zero and never hold a slot twice: a clear frees them.
    const std::int32_t row = count_;
    Grow(count_ + 1);
    return Slot(row);
}

void tQVDBRowStore::Clear() {
    blocks_.clear();
    count_ = 0;
}

bool tQVDBRowStore::ReadFrom(tQVFileStream& stream, std::uint32_t size) {
    Clear();
    const auto count = static_cast<std::int32_t>(size / static_cast<std::uint32_t>(slotSize_));
    Grow(count);
    const std::size_t blockBytes = perBlock_ * static_cast<std::size_t>(slotSize_);
    std::size_t left = static_cast<std::size_t>(count) * static_cast<std::size_t>(slotSize_);
    for (std::size_t b = 0; left > 0; ++b) {
        const std::size_t n = std::min(left, blockBytes);
        if (stream.Read(blocks_[b].get(), static_cast<std::int32_t>(n)) != static_cast<std::int32_t>(n)) return false;
        left -= n;
    }
    return true;
}

std::int32_t tQVDBRowStore::WriteTo(tQVFileStream& stream) const {
    const std::size_t blockBytes = perBlock_ * static_cast<std::size_t>(slotSize_);
    std::size_t left = static_cast<std::size_t>(count_) * static_cast<std::size_t>(slotSize_);
    for (std::size_t b = 0; left > 0; ++b) {
        const std::size_t n = std::min(left, blockBytes);
        if (stream.Write(blocks_[b].get(), static_cast<std::int32_t>(n)) != static_cast<std::int32_t>(n))
            return tQVFileStream::kShortTransfer;
        left -= n;
    }
    return 0;
}

} // namespace kr
