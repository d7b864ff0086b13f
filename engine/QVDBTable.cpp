#include "engine/QVDBTable.h"

#include "engine/QVDB.h"
#include "engine/QVDBFileFormat.h"
#include "engine/QVDBFileStream.h"
#include "engine/QVDBFindList.h"
#include "engine/QVDBTableList.h"
#include "platform/core/BoundedString.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kr {

// ---- tcQVDBTableAbstract ----

tcQVDBTableAbstract::tcQVDBTableAbstract(tcQVDBTableList* tableList, std::int32_t recordSize)
    : tcQVDBTableAbstract(tableList, recordSize, false) {}

tcQVDBTableAbstract::tcQVDBTableAbstract(tcQVDBTableList* tableList, std::int32_t recordSize, bool recordTable)
    : DB(tableList ? tableList->DB : nullptr), TableList(tableList),
      Header(std::make_unique<tcQVDBTableHeader>(this, recordSize, recordTable)) {}

tcQVDBTableAbstract::~tcQVDBTableAbstract() {
    for (std::int32_t i = 0; i < kFindListPlaces; ++i) FreeFindList(i);
}

std::int32_t tcQVDBTableAbstract::RecordSize() { AbstractError(); }
std::int32_t tcQVDBTableAbstract::RecordCount() { AbstractError(); }
std::int32_t tcQVDBTableAbstract::CurrentRow() { AbstractError(); }
void tcQVDBTableAbstract::GoTo(std::int32_t) { AbstractError(); }
void tcQVDBTableAbstract::SetExternalFile(const std::string&) { AbstractError(); }
std::int32_t tcQVDBTableAbstract::WriteData(tcQVDBFileStream&) { AbstractError(); }
std::int32_t tcQVDBTableAbstract::ReadData(tcQVDBFileStream&, std::uint32_t) { AbstractError(); }
std::int32_t tcQVDBTableAbstract::Append(const std::uint8_t*) { AbstractError(); }
void tcQVDBTableAbstract::Update(const std::uint8_t*) { AbstractError(); }
void tcQVDBTableAbstract::Delete() { AbstractError(); }

std::int32_t tcQVDBTableAbstract::ColumnCount() const { return Header->Count; }

std::int32_t tcQVDBTableAbstract::NewFindList() {
    for (std::int32_t i = 0; i < kFindListPlaces; ++i) {
        auto& place = FindLists[static_cast<std::size_t>(i)];
        if (!place) {
            place = std::make_unique<tcQVDBTableFindList>(this);
            return i;
        }
    }
    return kNoFindListPlace;
}

void tcQVDBTableAbstract::FreeFindList(std::int32_t slot) {
    if (slot < 0 || slot >= kFindListPlaces) return;
    FindLists[static_cast<std::size_t>(slot)].reset();
}

std::int32_t tcQVDBTableAbstract::WriteDefinition(tcQVDBFileStream& stream) {
    std::uint8_t def[qvdb::kTableDefSize] = {};
    PutLE32(def + qvdb::kDefKind, static_cast<std::uint32_t>(Kind()));
    PutLE32(def + qvdb::kDefColumnCount, static_cast<std::uint32_t>(ColumnCount()));
    PutLE32(def + qvdb::kDefRecordCount, static_cast<std::uint32_t>(RecordCount()));
    PutLE32(def + qvdb::kDefFreeHead, static_cast<std::uint32_t>(FreeHead));
    if (std::int32_t rc = qvdb::WriteAll(stream, def, sizeof def)) return rc;
    for (std::int32_t i = 0; i < Header->Count; ++i)
        if (std::int32_t rc = Header->Columns[static_cast<std::size_t>(i)]->WriteDefinition(stream)) return rc;
    return 0;
}

std::int32_t tcQVDBTableAbstract::ReadDefinition(tcQVDBFileStream& stream) {
    std::uint8_t def[qvdb::kTableDefSize];
    if (qvdb::ReadAll(stream, def, sizeof def) != 0) return tcQVDB::kDamagedFile;
    FreeHead = GetLE32s(def + qvdb::kDefFreeHead);
    const std::uint32_t count = GetLE32(def + qvdb::kDefColumnCount);
    if (count > static_cast<std::uint32_t>(tcQVDBTableHeader::kMaxColumns)) return tcQVDB::kDamagedFile;
    // Read all definitions at once: a count that the file cannot hold is refused
    // before any column is added.
    std::vector<std::uint8_t> defs(static_cast<std::size_t>(count) * qvdb::kColumnDefSize);
    if (qvdb::ReadAll(stream, defs.data(), static_cast<std::uint32_t>(defs.size())) != 0)
        return tcQVDB::kDamagedFile;
    for (std::uint32_t c = 0; c < count; ++c) {
        const std::uint8_t* d = defs.data() + static_cast<std::size_t>(c) * qvdb::kColumnDefSize;
        const std::int32_t type = ColumnTypeFromCode(reinterpret_cast<const char*>(d + qvdb::kColType));
        if (type < 0) return tcQVDB::kDamagedFile;
        const std::int32_t place = Header->AddColumnEx(ReadBoundedString(d + qvdb::kColName, 30),
                                                       static_cast<std::uint32_t>(type), GetLE32(d + qvdb::kColSize),
                                                       GetLE32(d + qvdb::kColCounter));
        if (place < 0) return tcQVDB::kDamagedFile;
    }
    // Every field must lie inside the row, or reading a row would leave it.
    for (std::int32_t i = 0; i < Header->Count; ++i) {
        const tcQVDBTableColumn& col = *Header->Columns[static_cast<std::size_t>(i)];
        if (col.ColumnType == qtEndMarker && col.GetSize() == 0) continue;
        if (static_cast<std::uint64_t>(col.Offset) + col.FieldBytes() > static_cast<std::uint64_t>(Header->RecordSize))
            return tcQVDB::kDamagedFile;
    }
    return 0;
}

// ---- tcQVDBTable ----

tcQVDBTable::tcQVDBTable(tcQVDBTableList* tableList, std::int32_t recordSize)
    : tcQVDBTableAbstract(tableList, recordSize, true), Data(std::make_unique<tQVDBRowStore>(Header->SlotSize)),
      CurrentRecord(std::make_unique<tcQVDBTableRecord>(this, Data.get())) {}

tcQVDBTable::~tcQVDBTable() {
    CurrentRecord.reset();
    Data.reset();
}

std::int32_t tcQVDBTable::RecordSize() { return Header->RecordSize; }

std::int32_t tcQVDBTable::RecordCount() { return Data->Count(); }

std::int32_t tcQVDBTable::CurrentRow() { return CurrentRecord->Row; }

void tcQVDBTable::GoTo(std::int32_t row) { CurrentRecord->Load(row); }

void tcQVDBTable::SetExternalFile(const std::string&) { ExternalFileName.clear(); }

std::int32_t tcQVDBTable::WriteData(tcQVDBFileStream& stream) {
    // The block header and the rows in one write.
    std::uint8_t block[qvdb::kBlockHeaderSize];
    qvdb::MakeBlockHeader(block, Index, static_cast<std::uint32_t>(Data->Size()));
    return Data->WriteTo(stream, block, sizeof block);
}

std::int32_t tcQVDBTable::ReadData(tcQVDBFileStream& stream, std::uint32_t size) {
    if (size != 0) {
        // Only whole slots make rows; a remainder would put the last row partly
        // outside the data.
        if (size % static_cast<std::uint32_t>(Header->SlotSize) != 0) return tcQVDB::kDamagedFile;
        if (!Data->ReadFrom(stream, size)) return tcQVDB::kDamagedFile;
    }
    // Also a table without rows: a head pointing at none would make the next
    // append answer a row that it did not write.
    return FreeListIsSound() ? 0 : tcQVDB::kDamagedFile;
}

bool tcQVDBTable::FreeListIsSound() {
    // Only the list's own links are ever followed (appending takes the head out);
    // the links of other rows are not used, and WriteLinks ignores rows outside
    // the table.
    const std::int32_t n = RecordCount();
    auto link = [&](std::int32_t r, std::uint32_t at) { return GetLE32s(Data->Slot(r) + at); };
    // Each member must point back to the one before it (the head to -2), and the
    // walk must end within the table's rows.
    std::int32_t before = -2;
    for (std::int32_t r = FreeHead, steps = 0; r != -1; ++steps) {
        if (r < 0 || r >= n || steps >= n || link(r, qvdb::kSlotPrev) != before) return false;
        before = r;
        r = link(r, qvdb::kSlotNext);
    }
    return true;
}

std::int32_t tcQVDBTable::Append(const std::uint8_t* buffer) {
    const std::int32_t n = RecordCount();
    if (FreeHead == -1) {
        GoTo(n);
    } else {
        GoTo(FreeHead);
        CurrentRecord->SetDeleted(false);
    }
    CurrentRecord->Write(true, buffer);
    return CurrentRecord->Row;
}

void tcQVDBTable::Update(const std::uint8_t* buffer) { CurrentRecord->Write(false, buffer); }

void tcQVDBTable::Delete() { CurrentRecord->SetDeleted(true); }

void tcQVDBTable::GetRecord(std::uint8_t* buffer) { CurrentRecord->CopyData(buffer); }

Variant tcQVDBTable::GetFieldValue(std::int32_t column) { return CurrentRecord->GetFieldValue(column); }

void tcQVDBTable::UpdateRow(std::int32_t row, const std::uint8_t* buffer) {
    GoTo(row);
    Update(buffer);
}

void tcQVDBTable::DeleteRow(std::int32_t row) {
    GoTo(row);
    Delete();
}

void tcQVDBTable::Clear() {
    Data->Clear();
    FreeHead = -1;
    GoTo(0);
    CurrentRecord->Notify(tRowChange::Cleared);
}

Variant tcQVDBTable::GetRowFieldValue(std::int32_t row, std::int32_t column) {
    return CurrentRecord->StoredFieldValue(row, column);
}

bool tcQVDBTable::RowIsDeleted(std::int32_t row) { return CurrentRecord->StoredRowIsDeleted(row); }

bool tcQVDBTable::GetMaxValue(std::int32_t column, std::int32_t fromRow, std::int32_t toRow, Variant& maxValue) {
    if (fromRow < 0) fromRow = 0;
    if (toRow <= 0) toRow = RecordCount() - 1;
    const tcQVDBTableColumn* col = Header->Column(column);
    if (!col || !col->IsUnsigned()) return false;
    maxValue = Variant::FromUInt32(0);
    std::int64_t best = 0;
    // Deleted rows and rows past the end read as 0 and never raise the maximum; the
    // stored fields are read in place, without loading each row.
    const std::int32_t last = std::min(toRow, RecordCount() - 1);
    for (std::int32_t r = fromRow; r <= last; ++r) {
        if (RowIsDeleted(r)) continue;
        const Variant v = GetRowFieldValue(r, column);
        if (v.IsInteger() && v.ToInt64() > best) {
            best = v.ToInt64();
            maxValue = v;
        }
    }
    // Leave the table on the last row examined, as a row-by-row scan does.
    if (toRow >= fromRow) GoTo(toRow);
    return true;
}

TStringItems tcQVDBTable::ListItems(const std::string& pattern, std::int32_t textColumn, std::int32_t objectColumn) {
    TStringItems items;
    const std::int32_t n = RecordCount();
    items.reserve(static_cast<std::size_t>(n));
    for (std::int32_t r = 0; r < n; ++r) {
        if (RowIsDeleted(r)) continue;
        std::string text = Bounded(GetRowFieldValue(r, textColumn).ToString(), 255);
        if (!WildcardMatch(text, pattern, '*', '?')) continue;
        std::uint32_t obj = 0;
        if (objectColumn == -2) obj = static_cast<std::uint32_t>(r);
        else if (objectColumn >= 0) obj = static_cast<std::uint32_t>(GetRowFieldValue(r, objectColumn).ToInt64());
        items.push_back({std::move(text), static_cast<TObjectRef>(obj)});
    }
    return items;
}

bool tcQVDBTable::FillList(const std::string& pattern, TStrings& strings, bool clear, std::int32_t textColumn,
                           std::int32_t objectColumn) {
    if (clear) strings.Clear();
    if (objectColumn >= 0) {
        const tcQVDBTableColumn* col = Header->Column(objectColumn);
        if (!col || !col->IsUnsigned()) return false;
    }
    // Handed over in one go: a sorted list sorts them once.
    strings.AddObjects(ListItems(pattern, textColumn, objectColumn));
    // Leave the table on its last row, as a row-by-row scan does.
    const std::int32_t n = RecordCount();
    if (n > 0) GoTo(n - 1);
    return true;
}

} // namespace kr
