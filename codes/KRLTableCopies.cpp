/*
 * Keeps three copies of the codes tables: the line rows of each entry ID, the names in the sorted
 * list's order, and the largest live ID. Attach binds each copy to a table and column. The first
 * read builds the copy with a full scan, and from then on it follows only the Changed calls. A
 * Cleared change leaves every copy known and empty. A change that arrives before the first read is
 * ignored, since the later scan sees it. Forget drops a copy so that the next read scans again.
 */
#include "codes/KRLTableCopies.h"

#include "engine/uQVDB.h"
#include "platform/core/BoundedString.h"

#include <algorithm>

namespace kr {

// ---- tKRLLineRows ----

void tKRLLineRows::Attach(tcQVDBTable* table, std::int32_t idColumn) {
    // Forgotten first, so that rows of a former table are never listed as rows of this one.
    Forget();
    table_ = table;
    column_ = idColumn;
}

void tKRLLineRows::Forget() {
    byId_.clear();
    idOf_.clear();
    known_ = false;
}

void tKRLLineRows::Build() {
    Forget();
    const std::int32_t n = table_->RecordCount();
    // One slot per row, deleted rows included, so that a row number indexes its slot directly; -1
    // until listed.
    idOf_.assign(static_cast<std::size_t>(n), -1);
    // Only the IDs are read: the lines stay scrambled in their slots.
    for (std::int32_t r = 0; r < n; ++r) {
        if (table_->RowIsDeleted(r)) continue;
        const Variant id = table_->GetRowFieldValue(r, column_);
        // A row whose ID is not an integer stays unlisted at -1.
        if (!id.IsInteger()) continue;
        idOf_[static_cast<std::size_t>(r)] = id.ToInt64();
        // Rows are appended in rising order, so each vector is sorted; Unlist's lower_bound and
        // List's upper_bound depend on that.
        byId_[static_cast<std::uint32_t>(id.ToInt64())].push_back(static_cast<std::uint32_t>(r));
    }
    known_ = true;
}

const std::vector<std::uint32_t>& tKRLLineRows::Of(std::uint32_t id) {
    if (!known_) Build();
    // An ID without rows gets this shared empty vector, so a reference can still be returned.
    static const std::vector<std::uint32_t> kNone;
    const auto it = byId_.find(id);
    return it == byId_.end() ? kNone : it->second;
}

void tKRLLineRows::Unlist(std::int32_t row) {
    const auto r = static_cast<std::size_t>(row);
    if (row < 0 || r >= idOf_.size() || idOf_[r] < 0) return;
    const auto it = byId_.find(static_cast<std::uint32_t>(idOf_[r]));
    // Cleared before the lookup, so the row counts as unlisted even when its ID has no vector.
    idOf_[r] = -1;
    if (it == byId_.end()) return;
    std::vector<std::uint32_t>& rows = it->second;
    const auto at = std::lower_bound(rows.begin(), rows.end(), static_cast<std::uint32_t>(row));
    if (at != rows.end() && *at == static_cast<std::uint32_t>(row)) rows.erase(at);
    // An ID whose last row goes is erased, so byId_ holds only IDs that have rows.
    if (rows.empty()) byId_.erase(it);
}

void tKRLLineRows::List(std::int32_t row) {
    if (row < 0 || table_->RowIsDeleted(row)) return;
    const Variant id = table_->GetRowFieldValue(row, column_);
    if (!id.IsInteger()) return;
    const auto r = static_cast<std::size_t>(row);
    // A row appended past the built size grows the slots; any gap stays -1.
    if (r >= idOf_.size()) idOf_.resize(r + 1, -1);
    idOf_[r] = id.ToInt64();
    std::vector<std::uint32_t>& rows = byId_[static_cast<std::uint32_t>(id.ToInt64())];
    // Inserted in row order: rows {3, 9} and row 5 give {3, 5, 9}.
    rows.insert(std::upper_bound(rows.begin(), rows.end(), static_cast<std::uint32_t>(row)),
                static_cast<std::uint32_t>(row));
}

void tKRLLineRows::Changed(std::int32_t row, tRowChange change) {
    if (change == tRowChange::Cleared) {
        Forget();
        known_ = true;  // nothing left to look up
        return;
    }
    if (!known_) return;
    // A line rewritten in place may now belong to another entry.
    Unlist(row);
    // A delete only unlists. A write unlists and lists again under the current ID, so a row
    // rewritten from ID 4 to ID 7 moves between the vectors.
    if (change == tRowChange::Written) List(row);
}

// ---- tKRLListedNames ----

namespace {
// The place of an item in the list's order: by key, equal keys by row.
bool ListedBefore(const TStringItem& a, const TStringItem& b) {
    const int c = CompareSortKey(a.Text, b.Text);
    // Equal keys are ordered by row, as a refill orders them.
    return c < 0 || (c == 0 && a.Object < b.Object);
}
} // namespace

void tKRLListedNames::Attach(tcQVDBTable* table, std::int32_t keyColumn) {
    Forget();
    table_ = table;
    column_ = keyColumn;
}

void tKRLListedNames::Forget() {
    items_.clear();
    known_ = false;
}

const TStringItems& tKRLListedNames::Items() {
    if (!known_) {
        // The table's items come in row order and are sorted by key here.
        TStringItems byRow = table_->ListItems("*", column_, -2);
        SortItemsByKey(byRow);
        // Laid out anew in the list's order: every fill copies the names in that
        // order, and names scattered over the memory of a large list cost it a
        // cache miss each.
        items_.assign(byRow.begin(), byRow.end());
        known_ = true;
    }
    return items_;
}

std::ptrdiff_t tKRLListedNames::Unlist(std::int32_t row) {
    // A linear search by row; the former position is returned so that the list can remove the same
    // item.
    const auto it = std::find_if(items_.begin(), items_.end(), [row](const TStringItem& i) { return i.Object == row; });
    if (it == items_.end()) return -1;
    const std::ptrdiff_t at = it - items_.begin();
    items_.erase(it);
    return at;
}

tKRLListedNames::tMove tKRLListedNames::Changed(std::int32_t row, tRowChange change, bool keep) {
    tMove move;
    if (change == tRowChange::Cleared) {
        Forget();
        known_ = true;  // nothing left to list
        move.known = true;
        return move;
    }
    if (!known_) return move;
    if (!keep) {
        Forget();
        return move;
    }
    move.known = true;
    move.from = Unlist(row);
    // A deleted row rewritten stays deleted, and unlisted.
    if (change != tRowChange::Written || table_->RowIsDeleted(row)) return move;
    TStringItem item{Bounded(table_->GetRowFieldValue(row, column_).ToString(), 255), row};
    // With ties broken by row the place is exact; `to` is the new index.
    const auto at = items_.insert(std::upper_bound(items_.begin(), items_.end(), item, ListedBefore), std::move(item));
    move.to = at - items_.begin();
    return move;
}

// ---- tKRLLargestID ----

void tKRLLargestID::Attach(tcQVDBTable* table, std::int32_t idColumn) {
    table_ = table;
    column_ = idColumn;
    known_ = false;
}

std::uint32_t tKRLLargestID::Value() {
    if (!known_) {
        // A full rescan starts from 0 with no rows.
        largest_ = 0;
        rows_.clear();
        const std::int32_t n = table_->RecordCount();
        for (std::int32_t r = 0; r < n; ++r) {
            if (table_->RowIsDeleted(r)) continue;
            const auto id = static_cast<std::uint32_t>(table_->GetRowFieldValue(r, column_).ToInt64());
            // A larger ID drops the rows collected so far, and an equal one adds its row: IDs 3,
            // 7, 7 leave both rows of 7.
            if (id > largest_) rows_.clear();
            if (id >= largest_) {
                largest_ = id;
                rows_.push_back(r);
            }
        }
        known_ = true;
    }
    return largest_;
}

void tKRLLargestID::Unlist(std::int32_t row) {
    const auto it = std::find(rows_.begin(), rows_.end(), row);
    if (it != rows_.end()) rows_.erase(it);
}

void tKRLLargestID::Changed(std::int32_t row, tRowChange change) {
    if (change == tRowChange::Cleared) {
        largest_ = 0;
        rows_.clear();
        known_ = true;
        return;
    }
    if (!known_) return;
    Unlist(row);
    if (change == tRowChange::Written && !table_->RowIsDeleted(row)) {
        const auto id = static_cast<std::uint32_t>(table_->GetRowFieldValue(row, column_).ToInt64());
        // A row rewritten with a smaller ID is not added; if it held the largest alone, rows_
        // empties below and the next Value scans again.
        if (id > largest_) {
            largest_ = id;
            rows_.clear();
        }
        if (id == largest_) rows_.push_back(row);
    }
    // Without a row of the largest ID the largest is counted anew.
    if (rows_.empty() && largest_ > 0) known_ = false;
}

} // namespace kr
