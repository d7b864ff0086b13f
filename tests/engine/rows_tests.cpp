// Row slots, the free list, autoincrement and scrambled fields, the write event.
#include "EngineTestSupport.h"

#include "platform/core/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace kr;
using namespace kr::test;

namespace {

// Table with "N" LA at 0 and "V" LW at 4: record size 8.
struct CounterTable {
    // The empty file name and password are never used here, because no test in this file loads or
    // saves.
    tcQVDB db{"", ""};
    tcQVDBTable* t;
    CounterTable() {
        t = AddTable(db, "T", 8);
        t->Header->AddColumn("N", qtLA, 4);
        t->Header->AddColumn("V", qtLW, 4);
    }
    // Only V is filled. N is left 0, so Append gives it the next counter value, as the
    // autoincrement test shows.
    std::int32_t Append(std::uint32_t v) {
        Bytes row(8, 0);
        PutLE32(row.data() + 4, v);
        return t->Append(row.data());
    }
    // The slot holds two signed links at offsets 10 and 14. A live row has (-1, -1). A deleted
    // row's first link is -2 at the free-list head, or else the previous free row. Its second link
    // is the next free row, or -1 at the end.
    std::pair<std::int32_t, std::int32_t> Links(std::int32_t row) {
        const std::uint8_t* slot = t->Data->Slot(row);
        return {GetLE32s(slot + 10), GetLE32s(slot + 14)};
    }
    // Record data starts at slot offset 24, after the links.
    std::uint32_t Stored(std::int32_t row, int offset) {
        return GetLE32(t->Data->Slot(row) + 24 + offset);
    }
};

using Links = std::pair<std::int32_t, std::int32_t>;

} // namespace

TEST(Rows, FreeListIsUsedLastInFirstOut) {
    CounterTable c;
    // With no free rows, each append takes the next slot, so value v lands in row v.
    for (std::uint32_t v = 0; v < 6; ++v) EXPECT_EQ(static_cast<std::int32_t>(v), c.Append(v));
    c.t->DeleteRow(3);
    // A lone deleted row is both head (-2) and end (-1) of the free list.
    EXPECT_EQ(Links(-2, -1), c.Links(3));
    c.t->DeleteRow(5);
    c.t->DeleteRow(1);
    // Each delete pushes onto the head, so the list runs 1, 5, 3, and each first link points back
    // to the row before it.
    EXPECT_EQ(1, c.t->FreeHead);
    EXPECT_EQ(Links(-2, 5), c.Links(1));
    EXPECT_EQ(Links(1, 3), c.Links(5));
    EXPECT_EQ(Links(5, -1), c.Links(3));

    c.t->DeleteRow(1);  // deleted already: nothing changes
    EXPECT_EQ(Links(-2, 5), c.Links(1));

    // Append pops the head. Row 1 is reused and goes back to live links (-1, -1). Row 5 becomes
    // head, with first link -2.
    EXPECT_EQ(1, c.Append(100));
    EXPECT_EQ(5, c.t->FreeHead);
    EXPECT_EQ(Links(-2, 3), c.Links(5));
    EXPECT_EQ(Links(-1, -1), c.Links(1));
    EXPECT_EQ(5, c.Append(101));
    EXPECT_EQ(3, c.Append(102));
    EXPECT_EQ(-1, c.t->FreeHead);
    // With the free list empty, Append adds slot 6 at the end, giving 7 rows.
    EXPECT_EQ(6, c.Append(103));
    EXPECT_EQ(7, c.t->RecordCount());
}

TEST(Rows, AutoincrementCountsOnAppendOnly) {
    CounterTable c;
    for (int i = 0; i < 3; ++i) c.Append(7);
    // Each row passed 0 for N, yet the first three appends get the counter values 1, 2 and 3.
    EXPECT_EQ(1u, c.Stored(0, 0));
    EXPECT_EQ(3u, c.Stored(2, 0));
    c.t->DeleteRow(1);
    EXPECT_EQ(1, c.Append(8));  // a reused row gets a new value; the counter never goes back
    EXPECT_EQ(4u, c.Stored(1, 0));
    EXPECT_EQ(4u, c.t->Header->Columns[0]->Counter);

    Bytes row(8, 0);
    PutLE32(row.data(), 99);
    c.t->UpdateRow(0, row.data());  // an update stores the field as given
    EXPECT_EQ(99u, c.Stored(0, 0));
    // GoTo(RecordCount()) points one past the last row, so Update adds slot 3 rather than
    // overwriting a row.
    c.t->GoTo(c.t->RecordCount());
    c.t->Update(row.data());  // a blank row written as an update: new slot, no value given out
    EXPECT_EQ(4, c.t->RecordCount());
    EXPECT_EQ(99u, c.Stored(3, 0));
    EXPECT_EQ(4u, c.t->Header->Columns[0]->Counter);
    EXPECT_EQ(Links(-1, -1), c.Links(3));
}

TEST(Rows, DeletedRowReadsAsZerosAndStaysDeletedOnUpdate) {
    CounterTable c;
    c.Append(5);
    c.Append(6);
    c.t->DeleteRow(0);
    Bytes row(8, 0);
    PutLE32(row.data() + 4, 77);
    // Updating a deleted row writes its data but leaves its free-list links as they were.
    c.t->UpdateRow(0, row.data());
    EXPECT_EQ(77u, c.Stored(0, 4));       // stored ...
    EXPECT_EQ(Links(-2, -1), c.Links(0));  // ... but still deleted
    c.t->GoTo(0);
    EXPECT_TRUE(c.t->CurrentRecord->IsDeleted());
    // Through the cursor, a deleted row reads field 1 as 0 although 77 is stored.
    EXPECT_EQ(Variant::FromUInt32(0), c.t->GetFieldValue(1));
    EXPECT_EQ(Variant::FromInt32(0), c.t->GetFieldValue(-2));

    // Rows before the first and after the last do not count as deleted. Field -2 gives the row
    // number passed to GoTo, and field 1 reads 0.
    for (std::int32_t outside : {-1, 2}) {
        c.t->GoTo(outside);
        EXPECT_FALSE(c.t->CurrentRecord->IsDeleted());
        EXPECT_EQ(Variant::FromInt32(outside), c.t->GetFieldValue(-2));
        EXPECT_EQ(Variant::FromUInt32(0), c.t->GetFieldValue(1));
    }
}

TEST(Rows, DeletingARowWithoutSlotChangesNothing) {
    CounterTable c;
    c.Append(1);
    // Neither row 5 nor row -1 has a slot in a one-row table, so the free list stays empty and the
    // next append goes to slot 1.
    c.t->DeleteRow(5);
    c.t->DeleteRow(-1);
    EXPECT_EQ(-1, c.t->FreeHead);
    EXPECT_EQ(1, c.Append(2));
}

TEST(Rows, WriteEventFiresAfterTheRowIsCompleteAndRestoresTheRow) {
    CounterTable c;
    c.Append(10);
    c.Append(11);
    std::vector<std::int32_t> events;
    // Cleared first, so the handler's check shows that the append itself set Modified before
    // firing.
    c.db.Modified = false;
    c.db.OnRecordWritten = [&](tcQVDB* db, tcQVDBTableAbstract* table, std::int32_t row) {
        EXPECT_EQ(&c.db, db);
        EXPECT_EQ(c.t, table);
        EXPECT_TRUE(db->Modified);
        EXPECT_EQ(3u, c.Stored(row, 0));  // the counter is already in the stored row
        events.push_back(row);
        c.t->GoTo(0);  // the handler reads other rows of the same table
    };
    // After the handler returns, the current row is 2 again, even though the handler moved to row
    // 0.
    EXPECT_EQ(2, c.Append(12));
    EXPECT_EQ(2, c.t->CurrentRow());
    EXPECT_EQ(std::vector<std::int32_t>{2}, events);
    // Only the row number is set back; the buffer is the handler's last row.
    EXPECT_EQ(Variant::FromUInt32(10), c.t->GetFieldValue(1));

    // This handler only records rows, so any further event would show in the count below.
    c.db.OnRecordWritten = [&](tcQVDB*, tcQVDBTableAbstract*, std::int32_t row) { events.push_back(row); };
    c.t->DeleteRow(1);
    c.t->Clear();
    EXPECT_EQ(1u, events.size());  // neither delete nor clear fires
}

// The change notice tells every change of the rows, with what happened; a delete
// of a row already deleted changes nothing and tells nothing.
TEST(Rows, ChangeNoticeTellsWritesDeletesAndClears) {
    CounterTable c;
    c.Append(10);
    c.Append(11);
    std::vector<std::pair<std::int32_t, tRowChange>> events;
    c.db.OnRowChanged = [&](tcQVDB* db, tcQVDBTableAbstract* table, std::int32_t row, tRowChange change) {
        EXPECT_EQ(&c.db, db);
        EXPECT_EQ(c.t, table);
        events.emplace_back(row, change);
        c.t->GoTo(0);
    };
    // The deleted row stays current although the handler moved to row 0.
    c.t->DeleteRow(1);
    EXPECT_EQ(1, c.t->CurrentRow());
    // Row 1 is already deleted, so this gives no notice.
    c.t->DeleteRow(1);
    EXPECT_EQ(1, c.Append(12));  // the deleted row taken again
    // Clear reports row -1, as it concerns no single row.
    c.t->Clear();
    const std::vector<std::pair<std::int32_t, tRowChange>> expected = {
        {1, tRowChange::Deleted}, {1, tRowChange::Written}, {-1, tRowChange::Cleared}};
    EXPECT_EQ(expected, events);
}

TEST(Rows, ScrambledFieldsAreStoredScrambledAndLoadPlain) {
    tcQVDB db("", "");
    db.ScrambleKey = 7;
    tcQVDBTable* t = AddTable(db, "S", 12);
    t->Header->AddColumn("S", qtSC, 5);
    t->Header->AddColumn("E", qtSC, 5);
    t->ScrambleSeed = 10;  // place 0: key (10 / 2) -> byte 17; place 1: (11 + 1) / 2 -> byte 19
    Bytes row(12, 0);
    // Byte 0 holds the length 5 and bytes 1 to 5 the text, so S fills its bytes. E's six bytes
    // stay zero.
    row[0] = 5;
    std::memcpy(&row[1], "ABCDE", 5);  // full to its size; the second field empty
    t->Append(row.data());
    const std::uint8_t* stored = t->Data->Slot(0) + 24;
    const std::uint8_t expected[12] = {0xFB, 'E' - 17, 256 - 'D', 'C' - 17, 256 - 'B', 'A' - 17, 0, 0, 0, 0, 0, 0};
    // The stored bytes differ from the plain text, and the empty field stays all zeros.
    EXPECT_EQ(0, std::memcmp(expected, stored, 12));
    t->GoTo(0);
    EXPECT_EQ("ABCDE", t->GetFieldValue(0).ToString());
    EXPECT_EQ("", t->GetFieldValue(1).ToString());
    Bytes back(12, 0xEE);
    // GetRecord overwrites all twelve 0xEE bytes with the plain row, byte for byte as it was
    // appended.
    t->GetRecord(back.data());
    EXPECT_EQ(row, back);
}

TEST(Rows, FieldValuesByType) {
    tcQVDB db("", "");
    tcQVDBTable* t = AddTable(db, "V", 64);
    tcQVDBTableHeader& h = *t->Header;
    // The fixed-width types get size 0 and are still read at their widths of 1, 2 and 4 bytes
    // below. CS, CH, ST and DT take the sizes given.
    const std::int32_t si = h.AddColumn("SI", qtSI, 0), in = h.AddColumn("IN", qtIN, 0), lw = h.AddColumn("LW", qtLW, 0),
                       cs = h.AddColumn("CS", qtCS, 4), ch = h.AddColumn("CH", qtCH, 2), st = h.AddColumn("ST", qtST, 3),
                       co = h.AddColumn("CO", qtCO, 0), wb = h.AddColumn("WB", qtWB, 0), dt = h.AddColumn("DT", qtDT, 2);
    Bytes row(64, 0);
    tcQVDBTableColumn* col = nullptr;
    t->GoTo(0);
    // Gives each field's offset in the record buffer, so the test writes fields where the table
    // reads them. The GoTo(0) before it makes CurrentRecord usable on an empty table.
    auto at = [&](std::int32_t c) { return t->CurrentRecord->FieldPointer(c, col) - t->CurrentRecord->Data.data(); };
    // 0xFF read as a signed 8-bit value is -1, and 0xFFFE read as a signed 16-bit value is -2.
    row[at(si)] = 0xFF;
    PutLE16(&row[at(in)], 0xFFFE);
    PutLE32(&row[at(lw)], 0xFFFFFFFF);
    std::memcpy(&row[at(cs)], "abcd", 4);  // no zero byte: the whole field
    row[at(ch)] = 'Z';
    // A length byte of 2 followed by two letters: ST reads only as many bytes as its first byte
    // says.
    PutHex(row, at(st), "02 78 79");
    PutLE32(&row[at(co)], 12345);
    // Only the second byte of the WB field is set, yet it reads as true.
    row[at(wb) + 1] = 1;
    t->Append(row.data());
    t->GoTo(0);
    EXPECT_EQ(Variant::FromInt8(-1), t->GetFieldValue(si));
    EXPECT_EQ(Variant::FromInt16(-2), t->GetFieldValue(in));
    EXPECT_EQ(Variant::FromUInt32(0xFFFFFFFF), t->GetFieldValue(lw));
    EXPECT_EQ(Variant::FromString("abcd"), t->GetFieldValue(cs));
    EXPECT_EQ(Variant::FromChar('Z'), t->GetFieldValue(ch));
    EXPECT_EQ(Variant::FromString("xy"), t->GetFieldValue(st));
    EXPECT_EQ(Variant::FromCurrency(12345), t->GetFieldValue(co));
    EXPECT_EQ(Variant::FromBool(true), t->GetFieldValue(wb));
    EXPECT_EQ(Variant::FromUInt8(1), t->GetFieldValue(dt));
    // IndexOfColumn finds a header column beyond the nine added here.
    EXPECT_EQ(Variant::FromUInt8(1), t->GetFieldValue(h.IndexOfColumn("QVDBHeaderLastColumn")));
    EXPECT_EQ(Variant::FromUInt8(0), t->GetFieldValue(-1));
    // Indices -3 and Count fall outside the columns and give an empty Variant, while -1 and -2
    // still read values.
    EXPECT_TRUE(t->GetFieldValue(-3).IsEmpty());
    EXPECT_TRUE(t->GetFieldValue(h.Count).IsEmpty());
}
