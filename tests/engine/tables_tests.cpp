// Column headers, table creation, clearing, the largest-value query and list filling.
#include "EngineTestSupport.h"

#include "platform/core/LittleEndian.h"
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace kr::test;

// A new table's header holds only the end marker column. AddColumn inserts before the marker, so
// each new column gets the index the marker had and the marker moves up. Name lookup ignores ASCII
// case, and adding an existing name answers its index and changes nothing.
TEST(TableHeader, CodesColumnsAndOffsets) {
    tcQVDB db("", "");
    tcQVDBTable* t = AddTable(db, "Key", 49);
    EXPECT_EQ(1, t->ColumnCount());
    EXPECT_EQ(0, t->Header->IndexOfColumn("QVDBHeaderLastColumn"));
    EXPECT_EQ(0, t->Header->AddColumn("ID", qtLW, 4));
    EXPECT_EQ(1, t->Header->AddColumn("ParentID", qtLW, 4));
    EXPECT_EQ(2, t->Header->AddColumn("Key", qtSC, 40));
    EXPECT_EQ(2, t->Header->AddColumn("KEY", qtLI, 9));  // exists: unchanged
    EXPECT_EQ(3, t->Header->AddColumn("qvdbheaderlastcolumn", qtLW, 4));
    EXPECT_EQ(4, t->ColumnCount());
    EXPECT_EQ(qtSC, t->Header->Columns[2]->ColumnType);
    EXPECT_EQ(40u, t->Header->Columns[2]->Size);
    // Each offset adds up the widths of the columns before it: ID 0, ParentID 4, Key 8.
    const std::int32_t offsets[] = {0, 4, 8};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(offsets[i], t->Header->Columns[i]->Offset);
    EXPECT_EQ(2, t->Header->IndexOfColumn("key"));
    EXPECT_TRUE(t->HasSpecialColumns);
    // The end marker takes no room in a record.
    EXPECT_EQ(0u, t->Header->Columns[3]->GetSize());
    EXPECT_EQ(73, t->Header->SlotSize);
}

// Per type, the cases give the stored size and the room taken. ST is capped at 255 and takes one
// byte more, and SC takes its size plus one. CU and EX get fixed sizes whatever is asked, and LW
// is 4.
TEST(TableHeader, SizesAndNamesFollowTheTypeTable) {
    tcQVDB db("", "");
    tcQVDBTableHeader& h = *AddTable(db, "T", 2000)->Header;
    const std::string longName = std::string(30, 'n');
    struct Case { const char* name; std::uint32_t type, size, expectedSize; std::int32_t nextOffsetDelta; };
    const Case cases[] = {
        {"st", qtST, 300, 255, 256}, {"sc", qtSC, 40, 40, 41}, {"ch", qtCH, 5, 5, 5},
        {"cu", qtCU, 3, 11, 11},     {"ex", qtEX, 0, 10, 10},  {"lw", qtLW, 99, 4, 4},
    };
    for (const Case& c : cases) {
        const std::int32_t p = h.AddColumn(c.name, c.type, c.size);
        const std::int32_t q = h.AddColumn(std::string(c.name) + "_next", qtBY, 1);
        EXPECT_EQ(c.expectedSize, h.Columns[p]->Size) << c.name;
        EXPECT_EQ(c.nextOffsetDelta, h.Columns[q]->Offset - h.Columns[p]->Offset) << c.name;
    }
    // Names count only in their first 30 characters, so the B name finds the A column.
    const std::int32_t p = h.AddColumn(longName + "A", qtBY, 1);
    EXPECT_EQ(p, h.AddColumn(longName + "B", qtBY, 1));  // alike in the first 30 characters
    h.AddColumn("\x84", qtBY, 1);
    EXPECT_EQ(-1, h.IndexOfColumn("\x8E"));  // national letters keep their case
}

TEST(TableHeader, FullHeaderRefusesFurtherColumns) {
    tcQVDB db("", "");
    tcQVDBTableHeader& h = *AddTable(db, "T", 2000)->Header;
    // 1024 columns fit besides the end marker, which makes Count 1025; the next one is refused.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(i, h.AddColumn("C" + std::to_string(i), qtBY, 1));
    EXPECT_EQ(-1, h.AddColumn("one too many", qtBY, 1));
    EXPECT_EQ(1025, h.Count);
}

TEST(Tables, RefuseWhatAFileCouldNotCarryBack) {
    const std::string file = FreshDir() + "COLS.KYRDB";
    {
        tcQVDB db(file, "");
        // A record of more than 2^24 bytes is refused.
        EXPECT_EQ(-1, db.OpenTable(0, "Huge", (1 << 24) + 1));  // a larger record than a file may give
        tcQVDBTableHeader& h = *AddTable(db, "T", 12)->Header;
        ASSERT_EQ(0, h.AddColumn("N", qtLW, 4));
        struct Case { const char* name; std::uint32_t type, size; };
        // No code for the type; type 0 is the end marker's alone; fields that would
        // end behind the 12-byte record.
        for (const Case& c : {Case{"Code25", 25, 4}, Case{"Code99", 99, 4}, Case{"Zero", qtEndMarker, 4},
                              Case{"Wide", qtCS, 9}, Case{"Str", qtST, 8}})
            EXPECT_EQ(-1, h.AddColumn(c.name, c.type, c.size)) << c.name;
        // Inserted before the end marker, Fits gets index 1; Save and Load must then keep all
        // three columns.
        EXPECT_EQ(1, h.AddColumn("Fits", qtST, 7));  // 4 + 1 + 7 = 12
        EXPECT_EQ(3, h.Count);
        ASSERT_EQ(0, db.Save());
    }
    tcQVDB db(file, "");
    ASSERT_EQ(0, db.Load());
    EXPECT_EQ(3, db.GetTable(0)->ColumnCount());
}

TEST(Tables, NewTableListAndOpenTable) {
    tcQVDB db("", "");
    {
        // A table built outside a list has index -1, only the end marker, and no find lists.
        tcQVDBTable loose(db.Tables.get(), 4);
        EXPECT_EQ(-1, loose.Index);  // until the list adds it
        EXPECT_EQ(1, loose.ColumnCount());
        for (const auto& place : loose.FindLists) EXPECT_EQ(nullptr, place);
    }
    EXPECT_FALSE(db.Modified);
    const std::int32_t k = db.OpenTable(0, "KeyDaten", 59);
    EXPECT_TRUE(db.Modified);
    auto* t = dynamic_cast<tcQVDBTable*>(db.GetTable(k));
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0, t->Index);
    EXPECT_EQ(0, t->RecordCount());
    EXPECT_EQ(-1, t->FreeHead);
    EXPECT_EQ(59, t->RecordSize());
    EXPECT_EQ(k, db.OpenTable(2, "keydaten", 7));  // existing: whatever kind and size
    EXPECT_EQ(1, db.TableCount());
    EXPECT_EQ(nullptr, db.GetTable(1));
    EXPECT_EQ(-1, db.OpenTable(5, "Other", 4));  // no table class for kind 5
    EXPECT_EQ(-1, db.OpenTable(0, "Negative", -1));
    EXPECT_EQ(1, db.TableCount());
    TStringList names;
    db.OpenTable(0, "b", 1);
    db.GetTableNames(names);
    // The names come back in capitals, one per CRLF-ended line.
    EXPECT_EQ("KEYDATEN\r\nB\r\n", names.GetText());
    t->ExternalFileName = "x";
    t->SetExternalFile("some.dbf");
    EXPECT_EQ("", t->ExternalFileName);
}

TEST(Tables, AppendReusesDeletedRowsAndClearStartsOver) {
    tcQVDB db("", "");
    tcQVDBTable* t = AddTable(db, "T", 4);
    const Bytes row(4, 0);
    // Six rows are added, then rows 2 and 4 deleted. The next appends take 4, then 2 (the last
    // deleted first), and only then a new row 6.
    for (int i = 0; i < 6; ++i) t->Append(row.data());
    t->DeleteRow(2);
    t->DeleteRow(4);
    EXPECT_EQ(4, t->Append(row.data()));
    EXPECT_EQ(2, t->Append(row.data()));
    EXPECT_EQ(6, t->Append(row.data()));
    t->DeleteRow(0);
    // Clear drops all rows and the free list, so numbering starts again at 0.
    t->Clear();
    EXPECT_EQ(0, t->RecordCount());
    EXPECT_EQ(-1, t->FreeHead);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(i, t->Append(row.data()));
}

namespace {

// Rows 0..n-1 with "ID" LW, "S" LI and "Name" SC 10; record size 19.
tcQVDBTable* NamedRows(tcQVDB& db, const std::vector<std::pair<std::uint32_t, std::string>>& rows) {
    // Layout: ID at offset 0, S at 4, Name's length byte at 8 and its text from 9, giving 4 + 4 +
    // 11 = 19 bytes.
    tcQVDBTable* t = AddTable(db, "N", 19);
    t->Header->AddColumn("ID", qtLW, 4);
    t->Header->AddColumn("S", qtLI, 4);
    t->Header->AddColumn("Name", qtSC, 10);
    for (const auto& [id, name] : rows) {
        Bytes row(19, 0);
        PutLE32(row.data(), id);
        row[8] = static_cast<std::uint8_t>(name.size());
        std::copy(name.begin(), name.end(), row.begin() + 9);
        t->Append(row.data());
    }
    return t;
}

} // namespace

TEST(Tables, GetMaxValue) {
    tcQVDB db("", "");
    tcQVDBTable* empty = NamedRows(db, {});
    Variant max = Variant::FromString("unchanged");
    // On an empty table the call still succeeds and replaces the string with UInt32 0.
    EXPECT_TRUE(empty->GetMaxValue(0, 0, 0, max));
    EXPECT_EQ(Variant::Kind::UInt32, max.GetKind());
    EXPECT_EQ(Variant::FromUInt32(0), max);

    tcQVDB db2("", "");
    tcQVDBTable* t = NamedRows(db2, {{3, "a"}, {9, "b"}, {5, "c"}});
    EXPECT_TRUE(t->GetMaxValue(0, -5, 0, max));
    EXPECT_EQ(Variant::FromUInt32(9), max);
    // With 2 and 2 the expected maximum is 5, the ID of row 2.
    EXPECT_TRUE(t->GetMaxValue(0, 2, 2, max));
    EXPECT_EQ(Variant::FromUInt32(5), max);
    t->DeleteRow(1);
    EXPECT_TRUE(t->GetMaxValue(0, 0, 0, max));
    EXPECT_EQ(Variant::FromUInt32(5), max);
    // Row 1 is deleted, so its 9 is skipped, and the table's current row is 2 afterwards, the row
    // holding 5.
    EXPECT_EQ(2, t->CurrentRow());
    max = Variant::FromString("unchanged");
    EXPECT_FALSE(t->GetMaxValue(1, 0, 0, max));  // signed column
    EXPECT_EQ(Variant::FromString("unchanged"), max);
}

TEST(Tables, FillList) {
    tcQVDB db("", "");
    tcQVDBTable* t = NamedRows(db, {{1, "ABC"}, {2, "abc"}, {3, "AXCDEF"}, {4, "AC"}, {5, ""}});
    t->DeleteRow(1);
    TStringList list;
    list.Add("old");
    // The mask * with clearing on lists the Name column of every live row. Object column -2 gives
    // each entry its row number, so the deleted row 1 and the old entry are gone.
    EXPECT_TRUE(t->FillList("*", list, true, 2, -2));
    ASSERT_EQ(4, list.Count());
    const std::pair<std::string, TObjectRef> all[] = {{"ABC", 0}, {"AXCDEF", 2}, {"AC", 3}, {"", 4}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(all[i].first, list[i]);
        EXPECT_EQ(all[i].second, list.GetObject(i));
    }
    // Without clearing, the matches are appended. A?C* takes ABC and AXCDEF but not AC, and object
    // column 0 gives them their IDs 1 and 3.
    EXPECT_TRUE(t->FillList("A?C*", list, false, 2, 0));
    ASSERT_EQ(6, list.Count());
    EXPECT_EQ("ABC", list[4]);
    EXPECT_EQ(1, list.GetObject(4));
    EXPECT_EQ("AXCDEF", list[5]);
    EXPECT_EQ(3, list.GetObject(5));
    EXPECT_TRUE(t->FillList("*", list, true, 0, -1));  // numbers as text, object 0
    EXPECT_EQ("1", list[0]);
    EXPECT_EQ(0, list.GetObject(0));
    // Even though the call fails, the list is left empty because clearing was asked for.
    EXPECT_FALSE(t->FillList("*", list, true, 2, 2));  // object column not unsigned
    EXPECT_EQ(0, list.Count());
}
