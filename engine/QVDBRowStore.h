#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace kr {

class tQVFileStream;

// The row slots of a record table, back to back in row order as the file holds
// them, kept in blocks of whole slots: a row is reached by its number without any
// search, and a table grows by a block without moving the rows it has (a table of
// many rows would otherwise be copied whole by the first row added after loading).
// The blocks of the rows read from a file come from one allocation made for them,
// which the allocator keeps for the next file of that size once it is let go;
// blocks of their own each would go back to the system one by one, and opening a
// database again would fault and zero every page anew.
class tQVDBRowStore {
public:
    explicit tQVDBRowStore(std::int32_t slotSize);

    std::int32_t Count() const { return count_; }
    // Bytes of all slots.
    std::int64_t Size() const { return static_cast<std::int64_t>(count_) * slotSize_; }
    // The slot of a row from 0 to Count() - 1.
    std::uint8_t* Slot(std::int32_t row) { return blocks_[Block(row)] + Offset(row); }
    const std::uint8_t* Slot(std::int32_t row) const { return blocks_[Block(row)] + Offset(row); }
    // A new slot of zeros after the last.
    std::uint8_t* Add();
    // No slots left.
    void Clear();
    // Replaces the slots by `size` bytes of the stream (whole slots); false on a
    // short read.
    bool ReadFrom(tQVFileStream& stream, std::uint32_t size);
    // Writes `head` (`headSize` bytes) and then every slot, in one gathered write;
    // 0, or the stream's code for a short write.
    std::int32_t WriteTo(tQVFileStream& stream, const void* head, std::size_t headSize) const;

private:
    std::size_t Block(std::int32_t row) const { return static_cast<std::size_t>(row) / perBlock_; }
    std::size_t Offset(std::int32_t row) const {
        return static_cast<std::size_t>(row) % perBlock_ * static_cast<std::size_t>(slotSize_);
    }
    std::size_t BlockBytes() const { return perBlock_ * static_cast<std::size_t>(slotSize_); }
    // Blocks for slots up to `count`, their bytes as they come.
    void Grow(std::int32_t count);

    std::int32_t slotSize_;
    std::size_t perBlock_;
    std::int32_t count_ = 0;
    // Where each block of slots begins, and the memory that holds them.
    std::vector<std::uint8_t*> blocks_;
    std::vector<std::unique_ptr<std::uint8_t[]>> memory_;
};

} // namespace kr
