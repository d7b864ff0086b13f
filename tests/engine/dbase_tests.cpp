// The engine's dBase table access: opening and creating tables, their descriptors,
// memo file headers and index tags, checked against tables built byte by byte.
#include "engine/uDBase.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "tests/streams/StreamTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kr;
using namespace krtest;

namespace {

// Each test works in its own scratch directory, and Path(name) places a file name inside it, so a
// test can create and inspect table files without touching the others.
class DBaseTest : public ScratchDir {
protected:
    // Opens the table and records every status it reports.
    std::unique_ptr<tcDBase> Open(const std::string& name, bool readOnly) {
        // Clearing first leaves only the statuses of the latest open in the vector, so a test that
        // opens several tables compares each sequence on its own.
        statuses.clear();
        // The callback receives the table itself and copies its Status each time one is reported,
        // so the vector holds every status in the order it was reported.
        return std::make_unique<tcDBase>(Path(name), readOnly,
                                         [this](tcDBase& sender) { statuses.push_back(sender.Status); });
    }
    bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

    std::vector<std::int32_t> statuses;
};

using Statuses = std::vector<std::int32_t>;

// Overwrites bytes in place from offset at. It does not grow b, so b must already be at least at +
// with.size() bytes long.
void PatchAt(Bytes& b, std::size_t at, const Bytes& with) { std::copy(with.begin(), with.end(), b.begin() + at); }

} // namespace

TEST_F(DBaseTest, NewTableIsAHeaderAlone) {
    auto t = Open("TABLE", false);
    EXPECT_EQ(t->FileName, Path("TABLE.dbf"));
    EXPECT_EQ(t->BaseName, "TABLE");
    EXPECT_EQ(t->DBaseLevel, 1);
    EXPECT_TRUE(t->HeaderPending);
    EXPECT_EQ(statuses, Statuses({3}));
    // Releasing the table writes its pending 32-byte header, so the file is read only after this
    // point.
    t.reset();

    int y = 0, m = 0, d = 0;
    DecodeDate(Now(), y, m, d);
    Bytes expected = Hex("8B 000000 00000000 0000 0100") + Bytes(20, 0);
    // The year is stored in one byte as its distance from 2000 (for example 2031 is stored as 31),
    // followed by the month and the day.
    expected[1] = static_cast<std::uint8_t>(y - 2000);
    expected[2] = static_cast<std::uint8_t>(m);
    expected[3] = static_cast<std::uint8_t>(d);
    EXPECT_EQ(ReadBytes(Path("TABLE.dbf")), expected);
    // The name given without an extension is opened and written as TABLE.dbf, and no file with the
    // bare name is ever made.
    EXPECT_FALSE(Exists("TABLE"));
}

TEST_F(DBaseTest, NameWithoutExtensionOpensTheDbfFile) {
    WriteBytes(Path("LIST.dbf"), DBaseTable(0x03, {{"NAME", 'C', 4}}, {" abcd"}));
    auto t = Open("LIST", false);
    // This status sequence, {4, 0, 5, 0, 3}, is the same one reported for any existing table read
    // from its file (see ExistingTableIsReadWhole).
    EXPECT_EQ(statuses, Statuses({4, 0, 5, 0, 3}));
    EXPECT_EQ(t->BaseName, "LIST");
    EXPECT_EQ(t->FieldCount, 1);
    EXPECT_EQ(t->RecordCount, 1u);
    EXPECT_FALSE(Exists("LIST"));
}

TEST_F(DBaseTest, ReadOnlyTableWithoutFileCreatesNothing) {
    // A missing file and a zero-length file are treated alike in read-only mode: two statuses, no
    // stream and no fields.
    for (const char* name : {"missing.dbf", "empty.dbf"}) {
        if (std::string(name) == "empty.dbf") WriteBytes(Path(name), {});
        auto t = Open(name, true);
        EXPECT_EQ(statuses, Statuses({1, 3})) << name;
        EXPECT_EQ(t->FileStream, nullptr) << name;
        EXPECT_EQ(t->FieldCount, 0) << name;
    }
    EXPECT_FALSE(Exists("missing.dbf"));
    // A read-only open writes no header, so the zero-length file is still empty afterwards.
    EXPECT_EQ(ReadBytes(Path("empty.dbf")).size(), 0u);
}

TEST_F(DBaseTest, OpeningAHeaderOnlyTableAgainRaisesTheStreamError) {
    // The 32 bytes written for a new table hold no field descriptors, so reading them back as an
    // existing table throws in both modes.
    Open("T.DBF", false).reset();
    EXPECT_THROW(Open("T.DBF", false), EStreamError);
    EXPECT_THROW(Open("T.DBF", true), EStreamError);
}

TEST_F(DBaseTest, ExistingTableIsReadWhole) {
    WriteBytes(Path("people.dbf"),
               DBaseTable(0x03, {{"name", 'C', 12, 2}, {"PRICE", 'N', 8, 2}, {"RATE", 'F', 6, 1}, {"OK", 'L', 3, 1},
                                 {"BORN", 'D', 4}, {"X", '?', 5, 3}},
                          {" abc"}));
    auto t = Open("people.dbf", false);
    EXPECT_EQ(statuses, Statuses({4, 0, 5, 0, 3}));
    EXPECT_FALSE(t->HeaderPending);
    EXPECT_EQ(t->DBaseLevel, 0);
    EXPECT_EQ(t->RecordCount, 1u);
    // The header is 225 bytes: the 32-byte main header, one 32-byte descriptor for each of the 6
    // fields, and one terminating byte.
    EXPECT_EQ(t->HeaderLength, 32u + 6 * 32 + 1);
    EXPECT_EQ(t->DataStart, t->HeaderLength);
    // DataLength adds the widths as stored in the file, which gives 38. The offsets below use the
    // adjusted widths instead, with L shrunk to 1 and D widened to 8: 0, 12, 20, 26, 27, 35.
    EXPECT_EQ(t->DataLength, 12 + 8 + 6 + 3 + 4 + 5);
    EXPECT_EQ(t->RecordBuffer.size(), t->DataLength);
    EXPECT_EQ(t->Memo, nullptr);
    EXPECT_EQ(t->Mdx, nullptr);
    struct Want {
        const char* name;
        std::int32_t type, width, decimals, offset;
    } want[] = {
        {"NAME", dftText, 12, 0, 0},      // C loses its decimals
        {"PRICE", dftNumber, 8, 2, 12},   // N keeps them
        {"RATE", dftNumber, 6, 1, 20},    // F reads as N
        {"OK", dftLogical, 1, 0, 26},     // fixed width
        {"BORN", dftDate, 8, 0, 27},
        {"X", dftDate, 8, 0, 35},         // unknown letter: the type before
    };
    ASSERT_EQ(t->FieldCount, 6);
    for (std::size_t i = 0; i < 6; ++i) {
        const tcDBaseHeaderField& f = *t->Fields[i];
        EXPECT_EQ(f.Name, want[i].name);
        EXPECT_EQ(f.FieldType, want[i].type) << want[i].name;
        EXPECT_EQ(f.Width, want[i].width) << want[i].name;
        EXPECT_EQ(f.Decimals, want[i].decimals) << want[i].name;
        EXPECT_EQ(t->FieldOffset[i], want[i].offset) << want[i].name;
    }
    // The field list is closed once the descriptors are read.
    EXPECT_EQ(t->AddField("MORE", dftText, 5, 0), -1);
    EXPECT_EQ(t->FieldCount, 6);
}

// Level 2 needs both version 0x8B and the extension .LDB in either case. Version 0x8B with another
// extension gives level 1, and any other version byte gives level 0.
TEST_F(DBaseTest, LevelFollowsVersionByteAndExtension) {
    const struct {
        const char* name;
        std::uint8_t version;
        std::int32_t level;
    } cases[] = {
        {"X.LDB", 0x8B, 2}, {"x.ldb", 0x8B, 2}, {"X.DBF", 0x8B, 1}, {"X.LDB", 0x03, 0}, {"X.LDB", 0x83, 0},
    };
    for (const auto& c : cases) {
        // Every case reuses names such as X.LDB, so the directory is emptied first to keep one
        // case's file from being read by the next.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        WriteBytes(Path(c.name), DBaseTable(c.version, {{"NAME", 'C', 4}}, {}));
        EXPECT_EQ(Open(c.name, true)->DBaseLevel, c.level) << c.name << " " << int(c.version);
    }
}

TEST_F(DBaseTest, MemoFileAtLevel2IsReadAsAtLevel1) {
    // Block size 1024 in bytes 21 and 22; at level 0 it would be 512.
    const Bytes memo = Hex("07000000 00000000 580000000000000000 00 000000 0400");
    for (const auto& [name, blockSize] : {std::pair<const char*, std::uint32_t>{"X.LDB", 1024}, {"Y.DBF", 1024}}) {
        WriteBytes(Path(name), DBaseTable(0x8B, {{"TEXT", 'M', 10}}, {}));
        // The memo file is found under the table's base name with .dbt appended, whatever case the
        // table name uses.
        WriteBytes(Path(std::string(name).substr(0, 1) + ".dbt"), memo);
        auto t = Open(name, true);
        ASSERT_NE(t->Memo, nullptr) << name;
        EXPECT_EQ(t->Memo->BlockSize, blockSize) << name;
        EXPECT_EQ(t->Memo->NextBlock, 7u) << name;
        EXPECT_EQ(t->Memo->Buffer.size(), blockSize) << name;
    }
    WriteBytes(Path("Z.DBF"), DBaseTable(0x83, {{"TEXT", 'M', 10}}, {}));
    WriteBytes(Path("Z.DBT"), memo);
    // The 0x83 table ends up with 512 even though its memo header is the same one that gave the
    // 0x8B tables 1024.
    EXPECT_EQ(Open("Z.DBF", true)->Memo->BlockSize, 512u);
    // The memo file, opened or created, is left as it was.
    EXPECT_EQ(ReadBytes(Path("X.dbt")), memo);
}

TEST_F(DBaseTest, MemoFieldWithoutMemoFileCreatesOneEvenReadOnly) {
    const struct {
        std::uint8_t version;
        const char* header;  // the 23 bytes the new memo file holds
    } cases[] = {
        {0x8B, "00000000 00000000 000000000000000000 00 000000 0200"},
        {0x03, "00000000 00000000 000000000000000000 03 000000 0200"},
    };
    for (const auto& c : cases) {
        // Removing the memo file makes each case start without one, so each case has to create it
        // again.
        std::filesystem::remove(Path("NOTES.DBT"));
        WriteBytes(Path("NOTES.DBF"), DBaseTable(c.version, {{"NAME", 'C', 4}, {"TEXT", 'M', 4}}, {}));
        auto t = Open("NOTES.DBF", true);
        ASSERT_NE(t->Memo, nullptr);
        EXPECT_EQ(t->Memo->NextBlock, 0u);
        // A memo field declared 4 wide is read back with width 10.
        EXPECT_EQ(t->Fields[1]->Width, 10);
        t.reset();
        // The new memo header is 23 bytes and differs between the two versions only in byte 17.
        EXPECT_EQ(ReadBytes(Path("NOTES.DBT")), Hex(c.header)) << int(c.version);
    }
}

TEST_F(DBaseTest, FieldsAddedToANewTableStayOutOfTheFile) {
    auto t = Open("NEW.DBF", false);
    // Indexes come back in the order the fields were added. Names are upper-cased and cut to 10
    // characters, text fields drop their decimals, memo fields get width 10, and an unknown type
    // gets width 0, so the third field starts at 30 + 10 = 40.
    EXPECT_EQ(t->AddField("description1", dftText, 30, 2), 0);
    EXPECT_EQ(t->AddField("Memo", dftMemo, 4, 1), 1);
    EXPECT_EQ(t->AddField("Other", 9, 7, 7), 2);
    EXPECT_EQ(t->Fields[0]->Name, "DESCRIPTIO");
    EXPECT_EQ(t->Fields[0]->Decimals, 0);
    EXPECT_EQ(t->Fields[1]->Width, 10);
    EXPECT_EQ(t->Fields[2]->Width, 0);
    EXPECT_EQ(t->FieldOffset[2], 40);
    ASSERT_NE(t->Memo, nullptr);
    t.reset();
    // Fields added to a new table are not written: the file keeps only its 32-byte header, while
    // the memo field still creates a 23-byte memo file.
    EXPECT_EQ(ReadBytes(Path("NEW.DBF")).size(), 32u);
    EXPECT_EQ(ReadBytes(Path("NEW.DBT")).size(), 23u);
}

TEST_F(DBaseTest, IndexTagsAreRead) {
    WriteBytes(Path("Orders.dbf"), DBaseTable(0x8B, {{"NAME", 'C', 10}}, {}, 1));
    // The index file is built by hand. It has a 544-byte head holding the table name at offset 4,
    // then 32-byte tag entries, is padded to 1024 bytes, and ends with one tag page.
    Bytes mdx(544, 0);
    mdx[0] = 2;
    PatchAt(mdx, 4, Ascii("Orders"));
    mdx[26] = 0x20;
    mdx[28] = 2;
    // 4 + 6 + 5 + 1 + 16 = 32 bytes for each tag entry.
    Append(mdx, Hex("02000000") + Ascii("BYNAME") + Bytes(5, 0) + Hex("00") + Bytes(16, 0));
    Append(mdx, Hex("02000000") + Bytes(28, 0));  // no name: skipped
    mdx.resize(1024, 0);
    Bytes page(1025, 0);
    // Per the expectations below, the 'C' at byte 9 gives KeyType dftText and the 1 at byte 23
    // gives Unique.
    page[9] = 'C';
    page[23] = 1;
    PatchAt(page, 24, Ascii("NAME+UPPER(CITY)"));
    PatchAt(page, 763, Ascii("A.AND.B"));
    Append(mdx, page);
    // The index file name differs from the table name in case and is still found.
    WriteBytes(Path("orders.MDX"), mdx);

    auto t = Open("Orders.dbf", true);
    ASSERT_NE(t->Mdx, nullptr);
    ASSERT_EQ(t->IndexCount, 1);
    const tcDBaseIndex& tag = *t->Indexes[0];
    EXPECT_EQ(tag.Name, "BYNAME");
    EXPECT_EQ(tag.KeyType, dftText);
    EXPECT_EQ(tag.KeyFormat, 0);
    EXPECT_TRUE(tag.Unique);
    ASSERT_EQ(tag.KeyParts->Count(), 2);
    // The key expression is split at '+' into two parts, and ".AND." in the second expression
    // reads back as " AND ".
    EXPECT_EQ(tag.KeyParts->Get(1), "UPPER(CITY)");
    EXPECT_EQ(tag.SecondExpression, "A AND B");
}
