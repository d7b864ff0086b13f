#include "engine/QVDBFindList.h"

#include "engine/QVDBFileFormat.h"
#include "engine/QVDBTable.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/BoundedString.h"

#include <algorithm>
#include <string>
#include <utility>

namespace kr {

tcQVDBTableFindList::tcQVDBTableFindList(tcQVDBTableAbstract* table) : Table(table) {}

tcQVDBTable* tcQVDBTableFindList::RecordTable() const { return dynamic_cast<tcQVDBTable*>(Table); }

void tcQVDBTableFindList::Build() {
    Rows.clear();
    tcQVDBTable* t = RecordTable();
    if (!t) return;
    const std::int32_t n = t->RecordCount();
    const tcQVDBTableColumn* col = t->Header->Column(Column);
    if (col && col->ColumnType != qtSC) {
        // A plain column compares as stored: look at the slots directly instead of
        // loading (and unscrambling) every row. The codes database finds an entry's
        // lines this way on every read.
        const std::size_t recordSize = static_cast<std::size_t>(t->Header->RecordSize);
        // 32-bit unsigned keys against an integer compare as numbers without a Variant.
        const bool longWord = (col->ColumnType == qtLW || col->ColumnType == qtLA) && Value.IsInteger() &&
                              col->Offset >= 0 && col->Offset + 4 <= static_cast<std::int64_t>(recordSize);
        const std::int64_t wanted = longWord ? Value.ToInt64() : 0;
        for (std::int32_t r = 0; r < n; ++r) {
            const std::uint8_t* slot = t->Data->Slot(r);
            if (GetLE32s(slot + qvdb::kSlotPrev) != -1 || GetLE32s(slot + qvdb::kSlotNext) != -1) continue;
            const std::uint8_t* row = slot + qvdb::kSlotHeaderSize;
            const bool match = longWord ? GetLE32(row + col->Offset) == wanted
                                        : FieldValueOf(*col, row, recordSize) == Value;
            if (match) Rows.push_back(static_cast<std::uint32_t>(r));
        }
        // Leave the table where a row-by-row scan leaves it: on its last row.
        if (n > 0) t->GoTo(n - 1);
        return;
    }
    for (std::int32_t r = 0; r < n; ++r) {
        t->GoTo(r);
        if (t->CurrentRecord->IsDeleted()) continue;
        if (t->GetFieldValue(Column) == Value) Rows.push_back(static_cast<std::uint32_t>(r));
    }
}

void tcQVDBTableFindList::SortByColumn(std::int32_t column) {
    tcQVDBTable* t = RecordTable();
    if (!t) return;
    const tcQVDBTableColumn* col = t->Header->Column(column);
    const bool padded = col && col->IsUnsigned();
    std::vector<std::pair<std::string, std::uint32_t>> keyed;
    keyed.reserve(Rows.size());
    for (std::uint32_t r : Rows) {
        t->GoTo(static_cast<std::int32_t>(r));
        std::string key = Bounded(t->GetFieldValue(column).ToString(), 255);
        // Digits right-aligned in 20 places: the text order is then the numeric order.
        if (padded && key.size() < 20) key.insert(0, 20 - key.size(), ' ');
        keyed.emplace_back(std::move(key), r);
    }
    // Rows with equal keys all stay, in their listed order.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return CompareSortKey(a.first, b.first) < 0; });
    Rows.clear();
    for (const auto& k : keyed) Rows.push_back(k.second);
}

void tcQVDBTableFindList::GetValues(std::int32_t column, TStrings& strings) {
    strings.Clear();
    tcQVDBTable* t = RecordTable();
    if (!t) return;
    for (std::uint32_t r : Rows) {
        t->GoTo(static_cast<std::int32_t>(r));
        strings.Add(Bounded(t->GetFieldValue(column).ToString(), 255));
    }
}

void tcQVDBTableFindList::DeleteRows() {
    tcQVDBTable* t = RecordTable();
    if (!t) return;
    for (std::uint32_t r : Rows) t->DeleteRow(static_cast<std::int32_t>(r));
}

} // namespace kr
