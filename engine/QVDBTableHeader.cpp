/*
 * Builds and keeps a table's column layout, in which each column's field begins right behind the
 * field of the column before it, so fields lie packed in column order in the row data. The header
 * owns its columns and keeps the end marker last by putting each new column in front of it.
 * AddColumnEx refuses any column that a file could not carry back, and any column whose field
 * would run past RecordSize. Names are matched upper-cased and cut to 30 characters, so lookups
 * ignore ASCII case.
 */
#include "engine/QVDBTableHeader.h"

#include "engine/QVDBFileFormat.h"
#include "engine/QVDBFileStream.h"
#include "engine/QVDBTable.h"
#include "platform/core/BoundedString.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"

#include <cstring>

namespace kr {

namespace {
// The key used for name matching, so two names that differ only after character 30 count as the
// same column.
std::string ColumnKeyName(const std::string& name) { return Bounded(UpperCaseAscii(name), 30); }

// Where the field of a column at `place` begins: behind the column before it.
std::uint64_t OffsetAt(const tcQVDBTableHeader& header, std::int32_t place) {
    // Place 0 starts the row.
    if (place <= 0) return 0;
    const tcQVDBTableColumn* before = header.Columns[static_cast<std::size_t>(place - 1)].get();
    // Example: the column before sits at offset 4 and takes 6 bytes, so this field begins at 10. A
    // missing column before gives 0.
    return before ? static_cast<std::uint64_t>(before->Offset) + before->FieldBytes() : 0;
}

bool IsStringType(std::uint32_t columnType) { return columnType == qtST || columnType == qtSC; }
} // namespace

// Offset comes from the column now at place index-1, so that column must already be in Columns
// when this one is built, as AddColumnEx ensures.
tcQVDBTableColumn::tcQVDBTableColumn(tcQVDBTableHeader* header, std::int32_t index, const std::string& name,
                                     std::uint32_t columnType, std::uint32_t size, std::uint32_t counter)
    : Header(header), Name(Bounded(name, 30)), ColumnType(columnType), Size(ColumnTypeSize(columnType, size)),
      Index(index), Offset(static_cast<std::int32_t>(OffsetAt(*header, index))), Counter(counter) {
    // LA and SC columns flag the table, so that Load and Write run their per-column passes.
    if ((columnType == qtLA || columnType == qtSC) && header->Table) header->Table->HasSpecialColumns = true;
}

std::uint32_t tcQVDBTableColumn::GetSize() const {
    // The end marker takes no bytes only when both its type and its name match.
    if (ColumnType == qtEndMarker && Name == kQVDBEndMarkerName) return 0;
    return Size;
}

bool tcQVDBTableColumn::IsUnsigned() const { return ColumnTypeIsUnsigned(ColumnType); }

std::uint64_t tcQVDBTableColumn::FieldBytes() const {
    // Example: an ST column of size 20 takes 21 bytes.
    return static_cast<std::uint64_t>(GetSize()) + (IsStringType(ColumnType) ? 1 : 0);
}

std::int32_t tcQVDBTableColumn::WriteDefinition(tcQVDBFileStream& stream) const {
    // Zeroed, so every byte the writes below leave alone is stored as 0.
    std::uint8_t def[qvdb::kColumnDefSize] = {};
    WriteBoundedString(def + qvdb::kColName, 30, Name);
    const std::string code = ColumnTypeCode(ColumnType);
    std::memcpy(def + qvdb::kColType, code.data(), 2);
    PutLE32(def + qvdb::kColSize, Size);
    PutLE32(def + qvdb::kColCounter, Counter);
    return qvdb::WriteAll(stream, def, sizeof def);
}

tcQVDBTableHeader::tcQVDBTableHeader(tcQVDBTableAbstract* table, std::int32_t recordSize, bool withEndMarker)
    : Table(table), RecordSize(recordSize), SlotSize(recordSize + kSlotHeaderSize) {
    // The end marker goes in first, at place 0, and each added column moves it one place right.
    if (withEndMarker) AddColumnEx(kQVDBEndMarkerName, qtEndMarker, 0, 0);
}

tcQVDBTableHeader::~tcQVDBTableHeader() = default;

std::int32_t tcQVDBTableHeader::IndexOfColumn(const std::string& name) const {
    const std::string wanted = ColumnKeyName(name);
    // Linear scan; when names collide after the cut, the first match wins.
    for (std::int32_t i = 0; i < Count; ++i)
        if (ColumnKeyName(Columns[static_cast<std::size_t>(i)]->Name) == wanted) return i;
    return -1;
}

std::int32_t tcQVDBTableHeader::AddColumnEx(const std::string& name, std::uint32_t columnType, std::uint32_t size,
                                            std::uint32_t counter) {
    const std::int32_t existing = IndexOfColumn(name);
    // A duplicate name answers the existing place without comparing type, size or counter.
    if (existing >= 0) return existing;
    if (Count >= kMaxColumns) return -1;
    // Only what a file can carry back: a type with a code, type 0 for the end
    // marker alone (its code reads back as another type), a field inside the row.
    if (columnType >= kQVDBColumnTypeCount) return -1;
    if (columnType == qtEndMarker && name != kQVDBEndMarkerName) return -1;
    const tcQVDBTableColumn* last = Count > 0 ? Columns[static_cast<std::size_t>(Count - 1)].get() : nullptr;
    const bool beforeEndMarker = last && last->ColumnType == qtEndMarker && last->Name == kQVDBEndMarkerName;
    // New columns go in front of the end marker, so every column keeps its place;
    // the end marker itself, or a column of a header without one (an external
    // table's), goes behind the others.
    const std::int32_t p = beforeEndMarker ? Count - 1 : Count;
    if (columnType != qtEndMarker) {
        const std::uint64_t bytes = ColumnTypeSize(columnType, size) + (IsStringType(columnType) ? 1 : 0);
        // Example: RecordSize 10, fields so far end at 8, a new 4-byte field would end at 12, so
        // it is refused. A negative RecordSize counts as 0.
        if (OffsetAt(*this, p) + bytes > static_cast<std::uint64_t>(RecordSize < 0 ? 0 : RecordSize)) return -1;
    }
    auto column = std::make_unique<tcQVDBTableColumn>(this, p, name, columnType, size, counter);
    if (beforeEndMarker) {
        // Only the vector slots move: the marker goes to the new last slot and the new column
        // takes its old place.
        Columns.push_back(std::move(Columns[static_cast<std::size_t>(p)]));
        Columns[static_cast<std::size_t>(p)] = std::move(column);
    } else {
        Columns.push_back(std::move(column));
    }
    ++Count;
    return p;
}

std::int32_t tcQVDBTableHeader::AddColumn(const std::string& name, std::uint32_t columnType, std::uint32_t size) {
    // A new column's counter starts at 0.
    return AddColumnEx(name, columnType, size, 0);
}

} // namespace kr
