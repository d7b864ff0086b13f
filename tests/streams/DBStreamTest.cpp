// The record stream base: field list, base name, statuses, header written once.

#include "StreamTestFiles.h"
#include "exchange/uDBStream.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace krtest;

namespace {

class DBStreamTest : public ScratchDir {};

// Runs make with a callback that records the stream's Status each time the callback is called, and
// returns those statuses in call order.
std::vector<std::int32_t> StatusesOf(const std::function<void(TDBStatusEvent)>& make) {
    std::vector<std::int32_t> seen;
    make([&](tDBStream& s) { seen.push_back(s.Status); });
    return seen;
}

} // namespace

// AddField returns the index of the new field, counting from 0 in the order of the calls.
TEST_F(DBStreamTest, FieldsAreStoredUpperCasedInOrder) {
    tCSVStream s(Path("a.csv"), false, nullptr);
    EXPECT_EQ(s.AddField("ID", dftNumber, 10, 0), 0);
    EXPECT_EQ(s.AddField("ParentID", dftNumber, 10, 0), 1);
    EXPECT_EQ(s.AddField("Key", dftText, 40, 0), 2);
    EXPECT_EQ(s.AddField("Daten\xE1", dftMemo, 0, 0), 3);
    EXPECT_EQ(s.AddField("Amount", dftNumber, 12, 2), 4);
    EXPECT_EQ(s.FieldCount, 5);
    EXPECT_EQ(s.Fields[1]->Name, "PARENTID");
    EXPECT_EQ(s.Fields[3]->Name, "DATEN\xE1");  // national letters stay as they are
    EXPECT_EQ(s.Fields[4]->Width, 12);
    EXPECT_EQ(s.Fields[4]->Decimals, 2);
}

// The 129th field is refused with -1, and the count stays at 128.
TEST_F(DBStreamTest, FieldListHoldsAtMost128) {
    tCSVStream s(Path("a.csv"), false, nullptr);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(s.AddField("F" + std::to_string(i), dftText, 1, 0), i);
    EXPECT_EQ(s.AddField("ONEMORE", dftText, 1, 0), -1);
    EXPECT_EQ(s.FieldCount, 128);
}

TEST_F(DBStreamTest, BaseNameIsTheNameWithoutDirectoryAndExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/data/EXPIMP.DBF", "EXPIMP"},
        {"EXPIMP", "EXPIMP"},
        {"/data/ExpImp.dbf", "ExpImp"},
        {"/my.dir/FILE", "FILE"},  // a folder's dot starts no extension
        {"/data/.DBF", ".DBF"},    // nor does a hidden file's
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(DBStreamBaseName(name), base) << name;
    // The stream derives BaseName from its file name when it is constructed.
    tCSVStream s(Path("Export.csv"), false, nullptr);
    EXPECT_EQ(s.BaseName, "Export");
}

// Each lambda constructs a stream, so the recorded statuses are those that the constructor and the
// calls inside it report.
TEST_F(DBStreamTest, StatusesReportedByCreate) {
    const std::string table = Path("t.dbf");
    EXPECT_EQ(StatusesOf([&](TDBStatusEvent e) { tCSVStream s(Path("x.csv"), false, e); }),
              (std::vector<std::int32_t>{3}));
    // Creates t.dbf with one field and one record. The read-only open that follows needs this file
    // to exist.
    EXPECT_EQ(StatusesOf([&](TDBStatusEvent e) {
                  tDBaseStream s(table, false, e);
                  s.AddField("A", dftText, 3, 0);
                  s.Append();
              }),
              (std::vector<std::int32_t>{3}));
    EXPECT_EQ(StatusesOf([&](TDBStatusEvent e) { tDBaseStream s(table, true, e); }),
              (std::vector<std::int32_t>{4, 0, 5, 0, 3}));
    EXPECT_EQ(StatusesOf([&](TDBStatusEvent e) {
                  // A missing file opened read-only is not created, and the stream has no
                  // FileStream and no records.
                  tDBaseStream s(Path("missing.dbf"), true, e);
                  EXPECT_EQ(s.FileStream, nullptr);
                  EXPECT_EQ(s.RecordCount, 0u);
              }),
              (std::vector<std::int32_t>{1, 3}));
    EXPECT_FALSE(std::filesystem::exists(Path("missing.dbf")));

    WriteBytes(Path("empty.dbf"), {});
    // A file of zero bytes opened read-only reports the same statuses as a missing one.
    EXPECT_EQ(StatusesOf([&](TDBStatusEvent e) { tDBaseStream s(Path("empty.dbf"), true, e); }),
              (std::vector<std::int32_t>{1, 3}));
    // Not read-only: an empty file is created anew, with the provisional header.
    EXPECT_EQ(StatusesOf([&](TDBStatusEvent e) { tDBaseStream s(Path("empty.dbf"), false, e); }),
              (std::vector<std::int32_t>{3}));
    EXPECT_EQ(ReadBytes(Path("empty.dbf")).size(), 32u);
}

// With no callback, SetStatus only stores the value.
TEST_F(DBStreamTest, WithoutCallbackSetStatusOnlyStores) {
    tCSVStream s(Path("a.csv"), false, nullptr);
    s.SetStatus(5);
    EXPECT_EQ(s.Status, 5);
}

// The header line holds only field A, the one added before NewRecord. The explicit WriteHeaderOnce
// adds no second header line, and the empty record line follows.
TEST_F(DBStreamTest, HeaderIsWrittenOnceWithTheFieldsAddedUntilThen) {
    {
        tCSVStream s(Path("a.csv"), false, nullptr);
        s.Separator = ';';
        s.AddField("A", dftNumber, 1, 0);
        s.NewRecord();
        s.AddField("B", dftNumber, 1, 0);  // too late for the header line
        s.WriteHeaderOnce();
        s.PostRecord();
    }
    EXPECT_EQ(ReadText(Path("a.csv")), "A\r\n\r\n");
}

TEST_F(DBStreamTest, CallingAnOperationTheFormatLacksEndsWithRuntimeError210) {
    // The threadsafe style runs the death test in a fresh run of the test program. The test
    // expects that run to exit with code 210 and print Runtime error 210.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            tCSVStream s(Path("a.csv"), false, nullptr);
            s.ReadHeader();
        },
        ::testing::ExitedWithCode(210), "Runtime error 210");
}
