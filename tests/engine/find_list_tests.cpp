// Find lists over the text lines of the codes database.
#include "EngineTestSupport.h"

#include "platform/core/LittleEndian.h"
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace kr::test;

namespace {

// Builds the codes tables, fills daten with (id, nr, text) rows, and takes one find list. Build
// then searches column 0, the id, and returns a copy of the matching row numbers.
struct Lines {
    tcQVDB db{"", ""};
    tcQVDBTable* daten;
    tcQVDBTableFindList* list;
    explicit Lines(const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>& rows) {
        daten = OpenCodesTables(db).daten;
        daten->ScrambleSeed = 4;
        for (const auto& [id, nr, text] : rows) daten->Append(DatenRow(id, nr, text).data());
        const std::int32_t place = daten->NewFindList();
        list = daten->FindLists[static_cast<std::size_t>(place)].get();
    }
    std::vector<std::uint32_t> Build(std::uint32_t id) {
        list->Column = 0;
        list->Value = Variant::FromUInt32(id);
        list->Build();
        return list->Rows;
    }
};

using Rows = std::vector<std::uint32_t>;

} // namespace

TEST(FindList, BuildListsLiveRowsHoldingTheValue) {
    Lines empty({});
    EXPECT_EQ(Rows{}, empty.Build(5));

    Lines l({{5, 1, "a"}, {3, 1, "b"}, {5, 2, "c"}});
    // Rows 0 and 2 hold id 5, and row 1 holds 3.
    EXPECT_EQ((Rows{0, 2}), l.Build(5));
    l.list->Value = Variant::FromUInt8(5);  // numbers compare across integer kinds
    l.list->Build();
    EXPECT_EQ((Rows{0, 2}), l.list->Rows);
    l.daten->DeleteRow(2);
    EXPECT_EQ(Rows{0}, l.Build(5));
    // After DeleteRow(2), a deleted row reads as zeros in column 0, yet searching for 0 lists
    // nothing.
    EXPECT_EQ(Rows{}, l.Build(0));  // deleted rows read as zeros but are skipped

    l.list->Column = 2;
    l.list->Value = Variant::FromString("B");
    l.list->Build();
    EXPECT_EQ(Rows{}, l.list->Rows);  // texts compare exactly
    l.list->Value = Variant::FromString("b");
    l.list->Build();
    EXPECT_EQ(Rows{1}, l.list->Rows);
}

TEST(FindList, SortByColumnOrdersByText) {
    // Unsigned columns are padded, so 9 < 10 < 100.
    Lines l({{1, 10, "b"}, {1, 9, "A"}, {1, 100, "a2"}});
    l.Build(1);
    l.list->SortByColumn(1);
    // Sorting compares column 1 as text, and unsigned values are padded first, so 9, 10, 100
    // orders rows 1, 0, 2.
    EXPECT_EQ((Rows{1, 0, 2}), l.list->Rows);
    TStringList values;
    values.Add("stale");
    // GetValues replaces the list's earlier contents (the "stale" line is gone) with the column's
    // texts in the current Rows order.
    l.list->GetValues(2, values);
    EXPECT_EQ("A\r\nb\r\na2\r\n", values.GetText());

    l.list->SortByColumn(2);  // A, a2, b: letters without regard to case
    EXPECT_EQ((Rows{1, 2, 0}), l.list->Rows);

    // A signed column is not padded: -1, 10, 9.
    tcQVDB db("", "");
    tcQVDBTable* t = AddTable(db, "S", 8);
    t->Header->AddColumn("K", qtLW, 4);
    t->Header->AddColumn("V", qtLI, 4);
    for (std::int32_t v : {10, -1, 9}) {
        Bytes row(8, 0);
        PutLE32(row.data() + 4, static_cast<std::uint32_t>(v));
        t->Append(row.data());
    }
    tcQVDBTableFindList* s = t->FindLists[static_cast<std::size_t>(t->NewFindList())].get();
    // Every row's K column is zero, so searching for 0 lists all three rows.
    s->Value = Variant::FromUInt32(0);
    s->Build();
    s->SortByColumn(1);
    EXPECT_EQ((Rows{1, 0, 2}), s->Rows);
}

TEST(FindList, EqualSortKeysKeepEveryRow) {
    Lines l({{1, 2, "x"}, {1, 2, "y"}, {1, 1, "z"}});
    l.Build(1);
    l.list->SortByColumn(1);
    // Rows 0 and 1 share the key 2 and both stay, in their original order, after row 2.
    EXPECT_EQ((Rows{2, 0, 1}), l.list->Rows);
}

TEST(FindList, DeleteRowsPutsTheLastListedAtTheHead) {
    Lines l({{7, 1, "a"}, {8, 1, "b"}, {7, 2, "c"}, {7, 3, "d"}});
    l.Build(7);
    l.list->DeleteRows();
    // DeleteRows frees every listed row but leaves Rows as it was, and the table's free chain
    // starts at row 3, the last one listed.
    EXPECT_EQ((Rows{0, 2, 3}), l.list->Rows);
    EXPECT_EQ(3, l.daten->FreeHead);
    EXPECT_EQ(Rows{}, l.Build(7));
    EXPECT_EQ(Rows{1}, l.Build(8));
    TStringList values;
    values.Add("stale");
    l.Build(99);
    l.list->GetValues(2, values);
    // A search with no matches leaves GetValues with an empty list, dropping the "stale" line.
    EXPECT_EQ(0, values.Count());
}

// NewFindList returns the lowest free place among 256, and returns -2 when all are taken. Freeing
// a place that is already free or out of range does nothing.
TEST(FindList, PlacesAreLimitedTo256) {
    tcQVDB db("", "");
    tcQVDBTable* t = AddTable(db, "T", 4);
    EXPECT_EQ(0, t->NewFindList());
    EXPECT_EQ(1, t->NewFindList());
    t->FreeFindList(0);
    t->FreeFindList(0);  // free already: nothing happens
    t->FreeFindList(-2);
    EXPECT_EQ(0, t->NewFindList());
    for (int i = 2; i < 256; ++i) EXPECT_EQ(i, t->NewFindList());
    EXPECT_EQ(-2, t->NewFindList());
    t->FreeFindList(100);
    EXPECT_EQ(100, t->NewFindList());
    EXPECT_EQ(t, t->FindLists[100]->Table);
}
