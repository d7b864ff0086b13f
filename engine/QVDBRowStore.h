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
class tQVDBRowStore {
public:
    explicit tQVDBRowStore(std::int32_t slotSize);

    std::int32_t Count() const { return count_; }
    // Bytes of all slots.
    std::int64_t Size() const { return static_cast<std::int64_t>(count_) * slotSize_; }
    // The slot of a row from 0 to Count() - 1.
    std::uint8_t* Slot(std::int32_t row) { return blocks_[Block(row)].get() + Offset(row); }
    const std::uint8_t* Slot(std::int32_t row) const { return blocks_[Block(row)].get() + Offset(row); }
    // A new slot of zeros after the last.
    std::uint8_t* Add();
    // No slots left.
    void Clear();
    // Replaces the slots by `size` bytes of the stream (whole slots); false on a
    // short read.
    bool ReadFrom(tQVFileStream& stream, std::uint32_t size);
    // 0, or the stream's code for a short write.
    std::int32_t WriteTo(tQVFileStream& stream) const;

private:
    std::size_t Block(std::int32_t row) const { return static_cast<std::size_t>(row) / perBlock_; }
    std::size_t Offset(std::int32_t row) const {
        return static_cast<std::size_t>(row) % perBlock_ * static_cast<std::size_t>(slotSize_);
    }
    // Slots in the blocks up to `count`, the new ones zero.
    void Grow(std::int32_t count);

    std::int32_t slotSize_;
    std::size_t perBlock_;
    std::int32_t count_ = 0;
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
};

} // namespace kr
