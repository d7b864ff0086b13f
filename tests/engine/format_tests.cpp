// The container file byte for byte: images laid out by hand from the format, written
// by the engine and read by it.
#include "EngineTestSupport.h"

#include "platform/core/DateTime.h"
#include "platform/core/Extended80.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace kr::test;

namespace {

// Header of a file with password "abc" (check value 88209 = 0x00015891), scramble
// key 7, description "Test", version 1.5 and header flag 1.
Bytes HeaderImage(std::uint32_t tableCount, std::uint32_t dataOffset) {
    Bytes img(2048, 0);
    PutHex(img, 0x00, "51 56 44 42 00 01 00");  // "QVDB", 0, format bytes 1 and 0
    PutHex(img, 0x07, "04 54 65 73 74");        // description
    PutHex(img, 0x26, "01 00 00 00  05 00 00 00");
    PutLE(img, 0x2E, tableCount);
    PutHex(img, 0x32, "80 00 00 00");
    PutLE(img, 0x36, dataOffset);
    PutHex(img, 0x3A, "07 00 00 00  91 58 01 00  01");
    return img;
}

void PutColumn(Bytes& img, std::size_t at, const std::string& name, const char* code, std::uint32_t size) {
    PutName(img, at, name);
    img.at(at + 0x1F) = static_cast<std::uint8_t>(code[0]);
    img.at(at + 0x20) = static_cast<std::uint8_t>(code[1]);
    PutLE(img, at + 0x21, size);
}

// The codes database with seeds 10 ("Key") and 3 ("KeyDaten") and key 7: the
// "Key" column's key byte is 2 * ((10 + 2) / 2) + 7 = 19, the "Daten" column's
// 2 * ((3 + 2 + 1) / 2) + 7 = 13.
// Key:      row 0 ID 1 "Ab", row 1 ID 2 "X".
// KeyDaten: row 0 (1, 1, "hi"), row 1 (1, 2, "") deleted, row 2 (2, 1, "Z").
// Time stamps are zero here; the engine writes the current time into them.
Bytes CodesImage() {
    Bytes img = HeaderImage(2, 0x2C0);
    // Table "Key": directory entry, table definition, four column definitions.
    PutName(img, 0x80, "KEY");
    PutHex(img, 0x80 + 0x1F, "00 00 00 00  31 00 00 00");  // kind 0, record size 49
    PutHex(img, 0xC0, "00 00 00 00  04 00 00 00  02 00 00 00  FF FF FF FF");
    PutColumn(img, 0xE0, "ID", "LW", 4);
    PutColumn(img, 0x110, "ParentID", "LW", 4);
    PutColumn(img, 0x140, "Key", "SC", 40);
    PutColumn(img, 0x170, "QVDBHeaderLastColumn", "RE", 0);
    // Table "KeyDaten" from 0x80 + 288 = 0x1A0.
    PutName(img, 0x1A0, "KEYDATEN");
    PutHex(img, 0x1A0 + 0x1F, "00 00 00 00  3B 00 00 00");  // kind 0, record size 59
    PutHex(img, 0x1E0, "00 00 00 00  04 00 00 00  03 00 00 00  01 00 00 00");
    PutColumn(img, 0x200, "KeyID", "LW", 4);
    PutColumn(img, 0x230, "SatzNr", "LW", 4);
    PutColumn(img, 0x260, "Daten", "SC", 50);
    PutColumn(img, 0x290, "QVDBHeaderLastColumn", "RE", 0);
    // Data from 0x2C0. Block of "Key": table 0, 2 slots of 73 bytes.
    PutHex(img, 0x2C0, "00 00 00 00  92 00 00 00");
    std::size_t slot = 0x2D0;
    PutHex(img, slot + 10, "FF FF FF FF  FF FF FF FF");
    PutHex(img, slot + 24, "01 00 00 00  00 00 00 00  FE 9E 2E");  // "Ab": 'b' -> 9E, 'A' - 19 -> 2E
    slot += 73;
    PutHex(img, slot + 10, "FF FF FF FF  FF FF FF FF");
    PutHex(img, slot + 24, "02 00 00 00  00 00 00 00  FF 45");     // "X" - 19 -> 45
    // Block of "KeyDaten" at 0x2D0 + 146 = 0x362: table 1, 3 slots of 83 bytes.
    PutHex(img, 0x362, "01 00 00 00  F9 00 00 00");
    slot = 0x372;
    PutHex(img, slot + 10, "FF FF FF FF  FF FF FF FF");
    PutHex(img, slot + 24, "01 00 00 00  01 00 00 00  FE 97 5B");  // "hi": 'i' -> 97, 'h' - 13 -> 5B
    slot += 83;
    PutHex(img, slot + 10, "FE FF FF FF  FF FF FF FF");            // head of the free list
    PutHex(img, slot + 24, "01 00 00 00  02 00 00 00  00");
    slot += 83;
    PutHex(img, slot + 10, "FF FF FF FF  FF FF FF FF");
    PutHex(img, slot + 24, "02 00 00 00  01 00 00 00  FF 4D");     // "Z" - 13 -> 4D
    return img;
}

std::vector<std::size_t> CodesSlotOffsets() { return {0x2D0, 0x2D0 + 73, 0x372, 0x372 + 83, 0x372 + 166}; }

std::unique_ptr<tcQVDB> NewDatabase(const std::string& file) {
    auto db = std::make_unique<tcQVDB>(file, "abc");
    db->ScrambleKey = 7;
    db->Description = "Test";
    db->VersionMajor = 1;
    db->VersionMinor = 5;
    db->HeaderFlag = 1;
    return db;
}

void ExpectSameBytes(const Bytes& expected, const Bytes& actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(expected[i], actual[i]) << "first difference at offset 0x" << std::hex << i;
}

} // namespace

TEST(ContainerFormat, EmptyDatabaseIsHeaderOnlyIn2048Bytes) {
    const std::string file = FreshDir() + "EMPTY.KYRDB";
    auto db = NewDatabase(file);
    db->Modified = true;
    ASSERT_EQ(0, db->Save());
    ExpectSameBytes(HeaderImage(0, 0x80), ReadFileBytes(file));
}

TEST(ContainerFormat, CodesDatabaseIsWrittenAsLaidOut) {
    const std::string file = FreshDir() + "CODES.KYRDB";
    auto db = NewDatabase(file);
    const CodesTables t = OpenCodesTables(*db);
    t.key->ScrambleSeed = 10;
    t.daten->ScrambleSeed = 3;
    const TDateTime before = Now();
    for (const Bytes& r : {KeyRow(1, 0, "Ab"), KeyRow(2, 0, "X")}) t.key->Append(r.data());
    for (const Bytes& r : {DatenRow(1, 1, "hi"), DatenRow(1, 2, ""), DatenRow(2, 1, "Z")}) t.daten->Append(r.data());
    t.daten->DeleteRow(1);
    ASSERT_EQ(0, db->Save());

    Bytes written = ReadFileBytes(file);
    ASSERT_EQ(2048u, written.size());
    // Every slot carries the time of its write; the rest must match byte for byte.
    for (std::size_t slot : CodesSlotOffsets()) {
        const double stamp = static_cast<double>(DecodeExtended80(&written[slot]));
        EXPECT_NEAR(before, stamp, 1.0 / 24);
        std::fill(written.begin() + static_cast<long>(slot), written.begin() + static_cast<long>(slot) + 10, 0);
    }
    ExpectSameBytes(CodesImage(), written);
}

TEST(ContainerFormat, HandLaidOutFileReadsBackAndRewritesUnchanged) {
    const std::string file = FreshDir() + "CODES.KYRDB";
    WriteFileBytes(file, CodesImage());
    auto db = std::make_unique<tcQVDB>(file, "abc");
    db->VersionMajor = 1;  // not read from the file
    db->VersionMinor = 5;
    ASSERT_EQ(0, db->Load());
    EXPECT_EQ("Test", db->Description);
    EXPECT_EQ(7, db->ScrambleKey);
    EXPECT_EQ(1, db->HeaderFlag);
    EXPECT_TRUE(db->Modified);  // tables were read
    ASSERT_EQ(2, db->TableCount());

    auto* key = dynamic_cast<tcQVDBTable*>(db->GetTable(db->IndexOfTable("key")));
    auto* daten = dynamic_cast<tcQVDBTable*>(db->GetTable(db->IndexOfTable("KEYDATEN")));
    ASSERT_TRUE(key && daten);
    key->ScrambleSeed = 10;
    daten->ScrambleSeed = 3;
    EXPECT_EQ(4, key->ColumnCount());
    EXPECT_EQ(2, key->Header->IndexOfColumn("Key"));
    EXPECT_EQ(qtEndMarker, key->Header->Columns[3]->ColumnType);
    EXPECT_EQ(8, daten->Header->Columns[2]->Offset);
    EXPECT_EQ(1, daten->FreeHead);
    EXPECT_EQ(3, daten->RecordCount());

    key->GoTo(0);
    EXPECT_EQ("Ab", key->GetFieldValue(2).ToString());
    key->GoTo(1);
    EXPECT_EQ(Variant::FromUInt32(2), key->GetFieldValue(0));
    EXPECT_EQ("X", key->GetFieldValue(2).ToString());
    daten->GoTo(0);
    EXPECT_EQ("hi", daten->GetFieldValue(2).ToString());
    daten->GoTo(1);
    EXPECT_TRUE(daten->CurrentRecord->IsDeleted());
    daten->GoTo(2);
    EXPECT_EQ("Z", daten->GetFieldValue(2).ToString());

    ASSERT_EQ(0, db->Save());
    ExpectSameBytes(CodesImage(), ReadFileBytes(file));
}

TEST(ContainerFormat, NamesAreUpperCasedAndCutAndTypeCodesMapBack) {
    const std::string file = FreshDir() + "N.KYRDB";
    {
        tcQVDB db(file, "");
        tcQVDBTable* t = AddTable(db, std::string(40, 'x'), 20);
        t->Header->AddColumn("Real", qtRE, 0);
        EXPECT_EQ(-1, t->Header->AddColumn("Other", qtEndMarker, 5));  // type 0 would read back as "RE"
        ASSERT_EQ(0, db.Save());
        const Bytes img = ReadFileBytes(file);
        EXPECT_EQ(30, img[0x80]);
        EXPECT_EQ(std::string(30, 'X'), std::string(img.begin() + 0x81, img.begin() + 0x81 + 30));
    }
    tcQVDB db(file, "");
    ASSERT_EQ(0, db.Load());
    EXPECT_EQ(0, db.IndexOfTable(std::string(30, 'x')));
    tcQVDBTableHeader& h = *db.GetTable(0)->Header;
    ASSERT_EQ(2, h.Count);
    EXPECT_EQ(qtRE, h.Columns[0]->ColumnType);  // "RE" reads back as the 8-byte real
    EXPECT_EQ(8u, h.Columns[0]->Size);
    EXPECT_EQ(qtEndMarker, h.Columns[1]->ColumnType);
}
