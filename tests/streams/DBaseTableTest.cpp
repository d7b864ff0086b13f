// The dBase table stream: the bytes it writes and the values it reads.

#include "StreamTestFiles.h"
#include "engine/dbformat/DBaseTableFormat.h"
#include "exchange/uDBStream.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

using namespace kr;
using namespace krtest;

namespace {

// Fixture on ScratchDir; AddExportFields declares the four fields of an export table, in the order
// the byte checks below expect.
class DBaseTableTest : public ScratchDir {
protected:
    void AddExportFields(tDBaseStream& s) {
        s.AddField("ID", dftNumber, 10, 0);
        s.AddField("ParentID", dftNumber, 10, 0);
        s.AddField("Key", dftText, 40, 0);
        // A memo field asked with width 0 is written with width 10 (0x0A in its descriptor).
        s.AddField("Daten", dftMemo, 0, 0);
    }
};

// Today's date bytes as the header stores them.
Bytes TodayBytes() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    const int year = tm.tm_year + 1900;
    // The year counts from 1900 before 2000 and from 2000 on: 1999 gives 99 and 2024 gives 24, as
    // DBaseYearByte does; month is 1 to 12.
    return {static_cast<std::uint8_t>(year < 2000 ? year - 1900 : year - 2000),
            static_cast<std::uint8_t>(tm.tm_mon + 1), static_cast<std::uint8_t>(tm.tm_mday)};
}

} // namespace

TEST_F(DBaseTableTest, ExportTableByteForByte) {
    const std::string file = Path("ExpImp.DBF");
    {
        // The block ends the stream's life before the file is read, so everything it holds is
        // written by then.
        tDBaseStream s(file, false, nullptr);
        AddExportFields(s);
        s.Append();
        s.SetFieldValue(0, Variant::FromUInt32(7));
        s.SetFieldValue(1, Variant::FromUInt8(0));
        s.SetFieldValue(2, Variant::FromString("abc"));
        s.SetFieldValue(3, Variant::FromString(""));
        // Post writes the record; the empty memo text gives block 0, which the record holds as "
        // 0".
        s.Post();
    }
    Bytes expected = Hex("8B");
    Append(expected, TodayBytes());
    // Record count 1, header length 0xA1 = 161 = 32 + 4 × 32 + 1 and record length 0x47 = 71 = 1 +
    // 10 + 10 + 40 + 10; twenty zero bytes then fill the header to 32.
    Append(expected, Hex("01000000 A100 4700"));
    Append(expected, Bytes(20, 0));
    // Each descriptor: the name upper-cased and zero-padded to 11 bytes, the type letter, four
    // zero bytes, width, decimals and 14 zero bytes, 32 in all.
    Append(expected, Hex("49 44 00 00 00 00 00 00 00 00 00 4E 00000000 0A 00"));
    Append(expected, Bytes(14, 0));
    Append(expected, Hex("50 41 52 45 4E 54 49 44 00 00 00 4E 00000000 0A 00"));
    Append(expected, Bytes(14, 0));
    Append(expected, Hex("4B 45 59 00 00 00 00 00 00 00 00 43 00000000 28 00"));
    Append(expected, Bytes(14, 0));
    Append(expected, Hex("44 41 54 45 4E 00 00 00 00 00 00 4D 00000000 0A 00"));
    Append(expected, Bytes(14, 0));
    Append(expected, Hex("0D"));
    // The flag byte is a blank, numbers are right-aligned and text is padded with blanks to 40;
    // the UInt8 0 was taken for a number field.
    Append(expected, Ascii(" " "         7" "         0" "abc" + std::string(37, ' ') + "         0"));
    const Bytes actual = ReadBytes(file);
    // Nothing follows the last record, not even an end-of-file byte.
    ASSERT_EQ(actual.size(), 161u + 71u);
    EXPECT_EQ(actual[160], 0x0D);
    EXPECT_EQ(actual, expected);
    // An empty memo text writes no block: the memo file holds its header alone.
    EXPECT_EQ(ReadBytes(Path("ExpImp.DBT")).size(), 23u);
}

TEST_F(DBaseTableTest, TableWithoutRecordsKeepsTheProvisionalHeader) {
    {
        tDBaseStream s(Path("empty.dbf"), false, nullptr);
        AddExportFields(s);
    }
    Bytes expected = Hex("8B");
    Append(expected, TodayBytes());
    // Fields but no record: only the first 32 bytes are written, with count 0, header length 0 and
    // record length 1, and no descriptors at all.
    Append(expected, Hex("00000000 0000 0100"));
    Append(expected, Bytes(20, 0));
    EXPECT_EQ(ReadBytes(Path("empty.dbf")), expected);
}

TEST_F(DBaseTableTest, HeaderYearByte) {
    const std::pair<int, int> cases[] = {{1999, 99}, {2000, 0}, {2024, 24}, {1980, 80}};
    for (const auto& [year, byte] : cases) EXPECT_EQ(DBaseYearByte(year), byte) << year;
}

TEST_F(DBaseTableTest, FieldsAreCutToTheirWidths) {
    const std::string file = Path("cut.dbf");
    {
        tDBaseStream s(file, false, nullptr);
        EXPECT_EQ(s.AddField("Description1", dftText, 5, 0), 0);
        s.AddField("N3", dftNumber, 3, 0);
        s.AddField("L", dftLogical, 7, 0);  // L is one byte, D eight, whatever is asked
        s.AddField("D", dftDate, 2, 0);
        s.Append();
        s.SetFieldValue(0, Variant::FromString("abcdefgh"));
        // 12345 in a width of 3 keeps its first three characters, "123".
        s.SetFieldValue(1, Variant::FromUInt32(12345));
        s.SetFieldValue(2, Variant::FromBool(true));
        s.SetFieldValue(3, Variant::FromReal80(EncodeDate(2024, 1, 5)));
        s.Post();
        s.Append();
        // Values of the wrong kind leave their fields blank.
        s.SetFieldValue(0, Variant::FromUInt32(1));
        // Int32 into a number field, a string into a logical field and Real64 into a date field
        // are the wrong kinds here, where UInt32, Bool and Real80 above were written.
        s.SetFieldValue(1, Variant::FromInt32(5));
        s.SetFieldValue(2, Variant::FromString("T"));
        s.SetFieldValue(3, Variant::FromReal64(EncodeDate(2024, 1, 5)));
        s.Post();
    }
    const Bytes b = ReadBytes(file);
    // AddField gave 0 for the first field; the name is cut to ten characters and upper-cased, and
    // byte 10 stays zero before the type letter.
    EXPECT_EQ(Slice(b, 32, 12), Ascii("DESCRIPTIO") + Hex("00 43"));
    // Descriptor n starts at 32 + 32 × n with its width at byte 16: 1 for L and 8 for D.
    EXPECT_EQ(b[32 + 32 * 2 + 16], 1);
    EXPECT_EQ(b[32 + 32 * 3 + 16], 8);
    // The first record follows 32 + 4 × 32 + 1 = 161 header bytes and is 1 + 5 + 3 + 1 + 8 = 18
    // bytes, the date as YYYYMMDD.
    const std::size_t first = 32 + 32 * 4 + 1;
    EXPECT_EQ(Slice(b, first, 18), Ascii(" abcde123T20240105"));
    EXPECT_EQ(Slice(b, first + 18, 18), Ascii(" " + std::string(17, ' ')));
}

TEST_F(DBaseTableTest, ReadsValuesOfEveryType) {
    const std::string file = Path("read.dbf");
    WriteBytes(file, DBaseTable(0x03,
                                {{"name", 'C', 10}, {"NUM", 'N', 5}, {"AMT", 'N', 8, 2}, {"OK", 'L', 1},
                                 {"DAY", 'D', 8}, {"FL", 'F', 6, 1}, {"ODD", 'X', 4}},
                                {" " "  abc     " "   42" "   12.50" "T" "20240105" "   2.5" "  17",
                                 " " "          " "     " "        " "j" "        " "      " "    ",
                                 "*" "x\x01        " "   -7" "    -1.5" "Y" "19991231" "  -0.5" "   3"}));
    tDBaseStream s(file, true, nullptr);
    ASSERT_EQ(s.FieldCount, 7);
    EXPECT_EQ(s.DBaseLevel, 0);
    EXPECT_EQ(s.Memo, nullptr);
    // The lower-case name in the descriptor is read upper-cased.
    EXPECT_EQ(s.Fields[0]->Name, "NAME");
    EXPECT_EQ(s.Fields[5]->FieldType, dftNumber);  // F is read as N
    EXPECT_EQ(s.Fields[6]->FieldType, dftNumber);  // an unknown letter keeps the type before it
    ASSERT_EQ(s.RecordCount, 3u);

    struct Expect {
        std::int32_t field;
        Variant value;
        bool isNull;
    };
    // Text keeps leading blanks and drops trailing ones; numbers without decimals read as Int32,
    // with decimals as Real80. Blank numbers read Int32 0 and a blank date Real80 0, both with
    // IsNull set, while blank text reads "" without it. "x", byte 1 and blanks read as "x".
    const std::vector<std::vector<Expect>> records = {
        {{0, Variant::FromString("  abc"), false},
         {1, Variant::FromInt32(42), false},
         {2, Variant::FromReal80(12.5L), false},
         {3, Variant::FromBool(true), false},
         {4, Variant::FromReal80(EncodeDate(2024, 1, 5)), false},
         {5, Variant::FromReal80(2.5L), false},
         {6, Variant::FromInt32(17), false}},
        {{0, Variant::FromString(""), false},
         {1, Variant::FromInt32(0), true},
         {2, Variant::FromInt32(0), true},
         {3, Variant::FromBool(true), false},
         {4, Variant::FromReal80(0.0L), true}},
        {{0, Variant::FromString("x"), false},
         {1, Variant::FromInt32(-7), false},
         {2, Variant::FromReal80(-1.5L), false},
         {3, Variant::FromBool(false), false},
         {4, Variant::FromReal80(EncodeDate(1999, 12, 31)), false}},
    };
    for (std::uint32_t r = 0; r < records.size(); ++r) {
        s.GotoRecord(r);
        EXPECT_EQ(s.Deleted, r == 2);  // a deleted record reads like any other
        for (const Expect& e : records[r]) {
            const Variant v = s.GetFieldValue(e.field);
            EXPECT_EQ(v.GetKind(), e.value.GetKind()) << "record " << r << " field " << e.field;
            EXPECT_EQ(v, e.value) << "record " << r << " field " << e.field << ": " << v.ToString();
            EXPECT_EQ(s.IsNull, e.isNull) << "record " << r << " field " << e.field;
        }
    }
    // Past the end nothing changes: record 2 stays current.
    s.GotoRecord(3);
    // The failed move leaves RecNo at 2.
    EXPECT_EQ(s.RecNo, 2u);
    EXPECT_EQ(s.GetFieldValue(1), Variant::FromInt32(-7));
    // An index that names no field gives the empty value.
    EXPECT_TRUE(s.GetFieldValue(7).IsEmpty());
    EXPECT_TRUE(s.GetFieldValue(-1).IsEmpty());
}

// The GUI takes the desktop's locale, where the decimal point may be a comma.
TEST_F(DBaseTableTest, NumbersWithDecimalsReadAlikeInEveryLocale) {
    int status = 0;
    // localedef builds a de_DE locale in the scratch directory; its status goes unchecked, since a
    // failed build shows up as setlocale returning null.
    RunCommand("localedef -i de_DE -f UTF-8 '" + Path("de_DE.UTF-8") + "' 2>&1", status);
    ::setenv("LOCPATH", Path("").c_str(), 1);
    const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    if (!comma) GTEST_SKIP() << "no locale with a decimal comma";
    const std::string file = Path("amount.dbf");
    // The first record must read 12.5 although the locale's decimal point is a comma.
    WriteBytes(file, DBaseTable(0x03, {{"AMT", 'N', 8, 2}}, {" " "   12.50", " " "    1,50"}));
    // Puts LC_NUMERIC back to "C" when the test ends, after a failed assertion too, so later tests
    // don't read numbers under the comma locale; when setlocale failed the skip comes first and
    // there is nothing to restore.
    struct RestoreLocale {
        ~RestoreLocale() { std::setlocale(LC_NUMERIC, "C"); }
    } restore;
    tDBaseStream s(file, true, nullptr);
    s.GotoRecord(0);
    EXPECT_EQ(s.GetFieldValue(0), Variant::FromReal80(12.5L));
    s.GotoRecord(1);
    EXPECT_THROW(s.GetFieldValue(0), EConvertError);  // dBase has no decimal comma
}

TEST_F(DBaseTableTest, LogicalFieldsReadTrueForJAndT) {
    // Each letter becomes one record of flag byte and letter; only J, j, T and t are expected
    // true, while Y, y, N, n, F, a blank and '?' read false.
    const std::string letters = "JjTtYyNnF ?";
    std::vector<std::string> records;
    for (char c : letters) records.push_back(std::string(" ") + c);
    WriteBytes(Path("l.dbf"), DBaseTable(0x03, {{"OK", 'L', 1}}, records));
    tDBaseStream s(Path("l.dbf"), true, nullptr);
    for (std::uint32_t i = 0; i < letters.size(); ++i) {
        s.GotoRecord(i);
        EXPECT_EQ(s.GetFieldValue(0).ToBool(), std::string("JjTt").find(letters[i]) != std::string::npos)
            << letters[i];
    }
}

TEST_F(DBaseTableTest, DateFieldRoundTrip) {
    // 2000-02-29 checks a leap day both ways.
    const TDateTime dates[] = {EncodeDate(2024, 1, 5), EncodeDate(1999, 12, 31), EncodeDate(2000, 2, 29)};
    {
        tDBaseStream s(Path("d.dbf"), false, nullptr);
        s.AddField("DAY", dftDate, 0, 0);
        for (TDateTime d : dates) {
            s.Append();
            s.SetFieldValue(0, Variant::FromReal80(d));
            s.Post();
        }
    }
    tDBaseStream s(Path("d.dbf"), true, nullptr);
    ASSERT_EQ(s.RecordCount, 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        s.GotoRecord(i);
        EXPECT_EQ(s.GetFieldValue(0), Variant::FromReal80(dates[i]));
    }
}

TEST_F(DBaseTableTest, MemoFieldWidthIsForcedToTen) {
    // The descriptor says 4; the record is laid out with 10, as dBase reads it.
    const std::string file = Path("m.dbf");
    // The explicit record length 1 + 5 + 10 + 3 = 19 lays the record out with the memo field ten
    // wide.
    WriteBytes(file, DBaseTable(0x8B, {{"NAME", 'C', 5}, {"TEXT", 'M', 4}, {"AFTER", 'N', 3}},
                                {" " "abc  " "         0" " 12"}, 0, 1 + 5 + 10 + 3));
    // A memo file is found whatever the letter case of its name.
    WriteBytes(Path("m.dbt"), Hex("01000000 00000000 4D0000000000000000 00 000000 0200"));
    tDBaseStream s(file, true, nullptr);
    ASSERT_EQ(s.FieldCount, 3);
    EXPECT_EQ(s.Fields[1]->Width, 10);
    // FieldOffset counts from after the flag byte: NAME at 0, TEXT at 5, AFTER at 5 + 10 = 15.
    EXPECT_EQ(s.FieldOffset[2], 15);
    ASSERT_NE(s.Memo, nullptr);
    s.GotoRecord(0);
    EXPECT_EQ(s.GetFieldValue(2), Variant::FromInt32(12));
    // The memo field holds block 0, which reads as the Char value ":" rather than a string.
    const Variant block0 = s.GetFieldValue(1);
    EXPECT_EQ(block0.GetKind(), Variant::Kind::Char);
    EXPECT_EQ(block0.ToString(), ":");
}

TEST_F(DBaseTableTest, MemoValuesWithAndWithoutMemoFile) {
    const std::string file = Path("MEMO.DBF");
    {
        tDBaseStream s(file, false, nullptr);
        s.AddField("TEXT", dftMemo, 0, 0);
        // The second text is empty and so writes block 0.
        for (const char* text : {"two\r\nlines", ""}) {
            s.Append();
            s.SetFieldValue(0, Variant::FromString(text));
            s.Post();
        }
        // Never posted, yet in the file when reopened: record 2 reads empty and null instead of
        // leaving record 1 current.
        s.Append();  // left blank
    }
    {
        tDBaseStream s(file, true, nullptr);
        ASSERT_NE(s.Memo, nullptr);
        s.GotoRecord(0);
        EXPECT_EQ(s.GetFieldValue(0), Variant::FromString("two\r\nlines"));
        s.GotoRecord(1);
        // The empty text's block 0 reads ":" as in the test above.
        EXPECT_EQ(s.GetFieldValue(0).ToString(), ":");
        s.GotoRecord(2);
        EXPECT_EQ(s.GetFieldValue(0), Variant::FromString(""));
        EXPECT_TRUE(s.IsNull);
    }
    // Without the memo file a memo field reads the fixed text "memo n/a".
    std::filesystem::remove(Path("MEMO.DBT"));
    tDBaseStream s(file, true, nullptr);
    EXPECT_EQ(s.Memo, nullptr);
    s.GotoRecord(0);
    EXPECT_EQ(s.GetFieldValue(0), Variant::FromString("memo n/a"));
}

TEST_F(DBaseTableTest, AppendToOpenedTable) {
    const std::string file = Path("old.dbf");
    // A 0x83 table with fields 4 and 3 wide and one record.
    WriteBytes(file, DBaseTable(0x83, {{"NAME", 'C', 4}, {"NUM", 'N', 3}}, {" abcd  1"}));
    {
        tDBaseStream s(file, false, nullptr);
        EXPECT_EQ(s.AddField("MORE", dftText, 3, 0), -1);  // the field list is closed
        s.Append();
        s.SetFieldValue(0, Variant::FromString("xy"));
        // A UInt16 is taken for a number field.
        s.SetFieldValue(1, Variant::FromUInt16(42));
        s.Post();
    }
    const Bytes b = ReadBytes(file);
    EXPECT_EQ(b[0], 0x03);  // a dBase III table is written back as one without memo file
    // Record count 2, header length 0x61 = 97 = 32 + 2 × 32 + 1 and record length 8 = 1 + 4 + 3.
    EXPECT_EQ(Slice(b, 4, 8), Hex("02000000 6100 0800"));
    EXPECT_EQ(b.size(), 97u + 16u);
    // The new record follows the old: "xy" padded to four, 42 right-aligned in three.
    EXPECT_EQ(Slice(b, 97, 16), Ascii(" abcd  1 xy   42"));
}

TEST_F(DBaseTableTest, TextDecodeTurnsUtf8IntoCodePage850) {
    // M, ü as two bytes, "ller" and the euro sign as three bytes: 1 + 2 + 4 + 3 = 10, the field's
    // width.
    WriteBytes(Path("u.dbf"), DBaseTable(0x03, {{"NAME", 'C', 10}}, {" M\xC3\xBCller\xE2\x82\xAC"}));
    tDBaseStream s(Path("u.dbf"), true, nullptr);
    // Set after opening; it applies to the read that follows.
    s.TextDecode = 1;
    s.GotoRecord(0);
    // ü is 0x81 in code page 850; the euro sign has no place there.
    EXPECT_EQ(s.GetFieldValue(0), Variant::FromString("M\x81ller?"));
}
