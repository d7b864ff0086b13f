#pragma once

#include "engine/QVDBColumnTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kr {

class tcQVDBTableAbstract;
class tcQVDBTableHeader;
class tcQVDBFileStream;

// Name of the end marker, the last column of every record table.
inline constexpr char kQVDBEndMarkerName[] = "QVDBHeaderLastColumn";

// One column of a table: name, type, size, the offset of its field in the row data
// and the autoincrement counter.
class tcQVDBTableColumn {
public:
    // Called only by tcQVDBTableHeader::AddColumnEx.
    tcQVDBTableColumn(tcQVDBTableHeader* header, std::int32_t index, const std::string& name,
                      std::uint32_t columnType, std::uint32_t size, std::uint32_t counter);

    tcQVDBTableHeader* Header;
    std::string Name;              // bounded, capacity 30
    std::uint32_t ColumnType;
    std::uint32_t Size;
    std::int32_t Index;
    std::int32_t Offset = 0;
    std::uint32_t Counter;         // last autoincrement value given out ("LA")

    // Size, but 0 for the end marker; for "ST" and "SC" the number of characters.
    std::uint32_t GetSize() const;
    bool IsUnsigned() const;
    // Bytes the field takes in the row data ("ST" and "SC" add their length byte).
    std::uint64_t FieldBytes() const;
    // Writes the 48-byte column definition; 0, or -3 on a short write.
    std::int32_t WriteDefinition(tcQVDBFileStream& stream) const;
};

// A table's columns in order, its record size and its slot size.
class tcQVDBTableHeader {
public:
    static constexpr std::int32_t kMaxColumns = 1025;
    static constexpr std::int32_t kSlotHeaderSize = 24;

    // A record table's header starts with the end marker; an external table's with
    // no column at all.
    tcQVDBTableHeader(tcQVDBTableAbstract* table, std::int32_t recordSize, bool withEndMarker);
    ~tcQVDBTableHeader();

    tcQVDBTableAbstract* Table;
    std::int32_t RecordSize;
    std::int32_t SlotSize;         // RecordSize + 24
    std::int32_t Count = 0;        // columns, the end marker included
    // The columns from place 0, Count of them (room for kMaxColumns): a header takes
    // memory for the columns it has, not for all it could have.
    std::vector<std::unique_ptr<tcQVDBTableColumn>> Columns;

    // Place of the column of that name (ASCII letters without regard to case, first
    // 30 characters), -1 when there is none.
    std::int32_t IndexOfColumn(const std::string& name) const;
    // Place of the column of that name, existing or new; -1 when the header is full
    // or the column could not be read back from a file: a type the format has no
    // code for, type 0 for any column but the end marker, a field that would end
    // behind the record.
    std::int32_t AddColumnEx(const std::string& name, std::uint32_t columnType, std::uint32_t size,
                             std::uint32_t counter);
    std::int32_t AddColumn(const std::string& name, std::uint32_t columnType, std::uint32_t size);

    tcQVDBTableColumn* Column(std::int32_t place) const {
        return place >= 0 && place < Count ? Columns[static_cast<std::size_t>(place)].get() : nullptr;
    }
};

} // namespace kr
