#pragma once

#include "engine/QVDBRowChange.h"
#include "engine/QVDBScrambler.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kr {

class tcQVDB;
class tcQVDBTableAbstract;
class tcQVDBTableColumn;
class tcQVDBTableHeader;
class tQVDBRowStore;

// The typed value of one column's field in a row buffer of rowSize bytes (as
// stored: an "SC" field gives the bytes it holds).
Variant FieldValueOf(const tcQVDBTableColumn& column, const std::uint8_t* row, std::size_t rowSize);

// The current row of a record table: every row is loaded, written, deleted and
// undeleted through it, and single fields are read from its buffer.
class tcQVDBTableRecord {
public:
    // Passed to WriteLinks: leave the stored link as it is.
    static constexpr std::int32_t KeepLink = -256;

    tcQVDBTableRecord(tcQVDBTableAbstract* table, tQVDBRowStore* rows);
    ~tcQVDBTableRecord();

    tcQVDB* DB;
    tcQVDBTableAbstract* Table;
    tQVDBRowStore* Stream;
    tcQVDBTableHeader* Header;
    std::int32_t Row = 0;
    long double Timestamp = 0;
    std::int32_t Prev = 0;
    std::int32_t Next = 0;
    // RecordSize bytes, "SC" fields in plain text. Taken when the row buffer is
    // first used, so that loading a table does not cost its record size.
    mutable std::vector<std::uint8_t> Data;

    void Load(std::int32_t row);
    // Stores buffer (RecordSize bytes) as the current row.
    void Write(bool isNew, const std::uint8_t* buffer);
    void SetDeleted(bool deleted);
    // Tells the database's change handlers what became of the current row; the row
    // number is set back after they return.
    void Notify(tRowChange change);
    bool IsDeleted() const { return Prev != -1 || Next != -1; }
    Variant GetFieldValue(std::int32_t column) const;
    // The value that GetFieldValue(column) gives after Load(row), read from the
    // stored slot alone: the other fields are not decoded and the current row
    // stays as it is.
    Variant StoredFieldValue(std::int32_t row, std::int32_t column) const;
    // Whether Load(row) would load a deleted row.
    bool StoredRowIsDeleted(std::int32_t row) const;
    void CopyData(std::uint8_t* buffer) const;
    std::int32_t SeekRow(std::int32_t row);
    // The column's field in the buffer; nullptr (and col nullptr) for a place that
    // is no column or whose field lies outside the buffer.
    std::uint8_t* FieldPointer(std::int32_t column, tcQVDBTableColumn*& col);
    void WriteLinks(std::int32_t row, std::int32_t prev, std::int32_t next);
    tShortStringBytes EncodeString(const std::string& text, std::int32_t columnKey) const;
    std::string DecodeString(const tShortStringBytes& scrambled, std::int32_t columnKey) const;

private:
    void TakeBuffer() const;
};

} // namespace kr
