#pragma once

#include "platform/core/StringList.h"
#include "platform/core/Variant.h"

#include <cstdint>
#include <vector>

namespace kr {

class tcQVDBTableAbstract;
class tcQVDBTable;

// The class library's list of 32-bit values.
using tcLongWordList = std::vector<std::uint32_t>;

// The live rows of a record table whose Column holds Value: a snapshot that can be
// ordered by another column, read out or deleted.
class tcQVDBTableFindList {
public:
    // Called only by tcQVDBTableAbstract::NewFindList.
    explicit tcQVDBTableFindList(tcQVDBTableAbstract* table);

    tcQVDBTableAbstract* Table;
    tcLongWordList Rows;
    std::int32_t Column = 0;
    Variant Value;

    void Build();
    void SortByColumn(std::int32_t column);
    void GetValues(std::int32_t column, TStrings& strings);
    void DeleteRows();

private:
    // The record table searched; nullptr for a table without rows of its own.
    tcQVDBTable* RecordTable() const;
};

} // namespace kr
