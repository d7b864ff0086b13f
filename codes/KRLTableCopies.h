#pragma once

#include "engine/QVDBRowChange.h"
#include "platform/core/StringList.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace kr {

class tcQVDBTable;

// Copies of what the two tables of the codes database hold, kept so that reading
// them costs no scan of a table. Each is made from its table at the first read and
// from then on follows the engine's row changes alone (Changed): no way of changing
// a table goes past it.

// The live rows of "KeyDaten" by the entry ID in their KeyID column, each in row
// order: reading every entry (the export) costs one pass instead of one per entry.
class tKRLLineRows {
public:
    // Follows this table from now on; whatever was known is forgotten.
    void Attach(tcQVDBTable* table, std::int32_t idColumn);
    void Forget();
    const std::vector<std::uint32_t>& Of(std::uint32_t id);
    void Changed(std::int32_t row, tRowChange change);

private:
    void Build();
    void Unlist(std::int32_t row);
    void List(std::int32_t row);

    tcQVDBTable* table_ = nullptr;
    std::int32_t column_ = 0;
    bool known_ = false;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> byId_;
    // The ID each row is listed under; -1 for a row listed nowhere (deleted).
    std::vector<std::int64_t> idOf_;
};

// The list's items as a full refill gives them: every live name of "Key" with its
// row as the object, in the sorted list's order (by key, equal keys by row).
class tKRLListedNames {
public:
    // Where a changed row's item was and is now in the copy (-1: nowhere); known
    // false when there was no copy to keep up to date.
    struct tMove {
        bool known = false;
        std::ptrdiff_t from = -1;
        std::ptrdiff_t to = -1;
    };

    void Attach(tcQVDBTable* table, std::int32_t keyColumn);
    void Forget();
    bool Known() const { return known_; }
    std::size_t Size() const { return items_.size(); }
    const TStringItems& Items();
    // With `keep` false nothing asks for the names soon (no list is attached): the
    // copy is given up rather than kept, which would cost every write of an import
    // a move of the whole copy.
    tMove Changed(std::int32_t row, tRowChange change, bool keep);

private:
    std::ptrdiff_t Unlist(std::int32_t row);

    tcQVDBTable* table_ = nullptr;
    std::int32_t column_ = 0;
    bool known_ = false;
    TStringItems items_;
};

// The largest ID over the live rows of "Key" (0 without any), so that the next
// ID costs no scan of the table.
class tKRLLargestID {
public:
    void Attach(tcQVDBTable* table, std::int32_t idColumn);
    void Forget() { known_ = false; }
    std::uint32_t Value();
    void Changed(std::int32_t row, tRowChange change);

private:
    void Unlist(std::int32_t row);

    tcQVDBTable* table_ = nullptr;
    std::int32_t column_ = 0;
    bool known_ = false;
    std::uint32_t largest_ = 0;
    // The rows that hold it: when the last of them goes, it is counted anew.
    std::vector<std::int32_t> rows_;
};

} // namespace kr
