#pragma once

#include "engine/QVDBRowStore.h"
#include "engine/QVDBTableHeader.h"
#include "engine/QVDBTableRecord.h"
#include "platform/core/StringList.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace kr {

class tcQVDB;
class tcQVDBTableList;
class tcQVDBTableFindList;
class tcQVDBFileStream;

// Base of every table: its column header, its 256 find-list places and the head of
// its free list, and the operations through which the container and the callers
// use any table. Operations without a body here end the program with runtime
// error 210 on a class that supplies none.
class tcQVDBTableAbstract {
public:
    static constexpr std::int32_t kFindListPlaces = 256;
    // Answer of NewFindList when every place is taken.
    static constexpr std::int32_t kNoFindListPlace = -2;

    tcQVDBTableAbstract(tcQVDBTableList* tableList, std::int32_t recordSize);
    virtual ~tcQVDBTableAbstract();
    tcQVDBTableAbstract(const tcQVDBTableAbstract&) = delete;
    tcQVDBTableAbstract& operator=(const tcQVDBTableAbstract&) = delete;

    std::int32_t Index = -1;
    tcQVDB* DB;
    std::int32_t ScrambleSeed = 0;
    tcQVDBTableList* TableList;
    bool HasSpecialColumns = false;
    std::array<std::unique_ptr<tcQVDBTableFindList>, kFindListPlaces> FindLists;
    std::string ExternalFileName;
    std::unique_ptr<tcQVDBTableHeader> Header;
    std::int32_t FreeHead = -1;

    virtual std::int32_t RecordSize();
    virtual std::int32_t RecordCount();
    virtual std::int32_t CurrentRow();
    virtual void GoTo(std::int32_t row);
    virtual void SetExternalFile(const std::string& name);
    // Table definition and column definitions; 0, or -3 on a short write.
    virtual std::int32_t WriteDefinition(tcQVDBFileStream& stream);
    // 0, or tcQVDB::kDamagedFile when the stored definition cannot belong to a
    // table of this file (short, too many columns, unknown type codes, fields
    // outside the row).
    virtual std::int32_t ReadDefinition(tcQVDBFileStream& stream);
    // Block header and row slots; 0, or -3 on a short write.
    virtual std::int32_t WriteData(tcQVDBFileStream& stream);
    // 0, or tcQVDB::kDamagedFile for a block that cannot belong to this table.
    virtual std::int32_t ReadData(tcQVDBFileStream& stream, std::uint32_t size);
    virtual std::int32_t Append(const std::uint8_t* buffer);
    virtual void Update(const std::uint8_t* buffer);
    virtual void Delete();

    // Kind written into the table definition: 0 record table, 2 external table.
    virtual std::int32_t Kind() const { return 0; }

    std::int32_t NewFindList();
    void FreeFindList(std::int32_t slot);
    std::int32_t ColumnCount() const;

protected:
    // Record tables get the end-marker column from the start.
    tcQVDBTableAbstract(tcQVDBTableList* tableList, std::int32_t recordSize, bool recordTable);
};

// The record table: all row slots in memory, served through one current-row record.
class tcQVDBTable : public tcQVDBTableAbstract {
public:
    tcQVDBTable(tcQVDBTableList* tableList, std::int32_t recordSize);
    ~tcQVDBTable() override;

    std::unique_ptr<tQVDBRowStore> Data;
    std::unique_ptr<tcQVDBTableRecord> CurrentRecord;

    std::int32_t RecordSize() override;
    std::int32_t RecordCount() override;
    std::int32_t CurrentRow() override;
    void GoTo(std::int32_t row) override;
    void SetExternalFile(const std::string& name) override;
    std::int32_t WriteData(tcQVDBFileStream& stream) override;
    std::int32_t ReadData(tcQVDBFileStream& stream, std::uint32_t size) override;
    std::int32_t Append(const std::uint8_t* buffer) override;
    void Update(const std::uint8_t* buffer) override;
    void Delete() override;

    // Copies the current row's buffer (RecordSize bytes) into buffer.
    void GetRecord(std::uint8_t* buffer);
    Variant GetFieldValue(std::int32_t column);
    // One field of a row as GetFieldValue gives it after GoTo(row), without loading
    // the row: the other fields are not decoded and the current row stays.
    Variant GetRowFieldValue(std::int32_t row, std::int32_t column);
    bool RowIsDeleted(std::int32_t row);
    // The largest value of an unsigned column over rows fromRow..toRow (toRow 0 or
    // less: up to the last row); false (maxValue unchanged) for another column.
    bool GetMaxValue(std::int32_t column, std::int32_t fromRow, std::int32_t toRow, Variant& maxValue);
    // Adds the text of every live row matching pattern ("*", "?") with the object
    // column's value (-2 the row number, -1 zero) as the item's object; false when
    // the object column is not unsigned.
    bool FillList(const std::string& pattern, TStrings& strings, bool clear, std::int32_t textColumn,
                  std::int32_t objectColumn);
    // The items that FillList adds, in row order; the current row stays. The object
    // column must be -2, -1 or an unsigned column.
    TStringItems ListItems(const std::string& pattern, std::int32_t textColumn, std::int32_t objectColumn);
    void UpdateRow(std::int32_t row, const std::uint8_t* buffer);
    void DeleteRow(std::int32_t row);
    void Clear();

    // The free list read from a file must stay inside the table; false when its
    // links point outside it or do not form one list.
    bool FreeListIsSound();
};

} // namespace kr
