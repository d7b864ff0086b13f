// The CSV stream: header line, record lines, value texts by field type, quoting.

#include "StreamTestFiles.h"
#include "exchange/uDBStream.h"
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace krtest;

namespace {

// Fixture that writes CSV files into its scratch directory and reads them back.
class CSVStreamTest : public ScratchDir {
protected:
    // The export's four fields.
    void AddExportFields(tCSVStream& s) {
        // A semicolon, as the header line ID;PARENTID;KEY;DATEN below shows.
        s.Separator = ';';
        s.AddField("ID", dftNumber, 10, 0);
        s.AddField("ParentID", dftNumber, 10, 0);
        s.AddField("Key", dftText, 40, 0);
        s.AddField("Daten", dftMemo, 0, 0);
    }
    // Posts one record in the export layout. Field indexes 0 to 3 follow the order of
    // AddExportFields, and ParentID is always the byte 0.
    void PostExportRecord(tCSVStream& s, std::uint32_t id, const std::string& key, const std::string& text) {
        s.NewRecord();
        s.SetFieldValue(0, Variant::FromUInt32(id));
        s.SetFieldValue(1, Variant::FromUInt8(0));
        s.SetFieldValue(2, Variant::FromString(key));
        s.SetFieldValue(3, Variant::FromString(text));
        s.PostRecord();
    }
};

} // namespace

TEST_F(CSVStreamTest, ExportOfTwoEntries) {
    {
        // The stream lives only in this block, and the file is read after the stream is destroyed.
        tCSVStream s(Path("e.csv"), false, nullptr);
        AddExportFields(s);
        PostExportRecord(s, 7, "Mail", "user\r\npw\r\n");
        PostExportRecord(s, 8, "Bank", "");
    }
    // Field names are upper-cased and numbers stand unquoted, while text and memo values are
    // quoted. Each CR and LF in the memo becomes a blank, so user\r\npw\r\n turns into user, two
    // blanks, pw, two blanks. Every line ends in CR LF.
    EXPECT_EQ(ReadText(Path("e.csv")),
              "ID;PARENTID;KEY;DATEN\r\n"
              "7;0;\"Mail\";\"user  pw  \"\r\n"
              "8;0;\"Bank\";\"\"\r\n");
}

TEST_F(CSVStreamTest, ValueTextsByFieldType) {
    // These lengths bracket the cut. A C value keeps 255 characters even though its field was
    // declared 10 wide, and longer text loses the rest while the closing quote stays.
    const std::string x254(254, 'x');
    const std::string x255(255, 'x');
    // text is the expected value text of field A alone.
    struct Case {
        const char* what;
        std::int32_t type;
        Variant value;
        std::string text;
    } cases[] = {
        {"empty C", dftText, Variant::FromString(""), "\"\""},
        {"quote in C is doubled", dftText, Variant::FromString("say \"hi\""), "\"say \"\"hi\"\"\""},
        {"separator in C", dftText, Variant::FromString("a;b"), "\"a;b\""},
        {"254 characters keep the closing quote", dftText, Variant::FromString(x254), "\"" + x254 + "\""},
        {"255 characters keep the closing quote", dftText, Variant::FromString(x255), "\"" + x255 + "\""},
        {"the text is cut at 255", dftText, Variant::FromString(x255 + "yz"), "\"" + x255 + "\""},
        {"number as C", dftText, Variant::FromUInt32(42), "\"42\""},
        {"empty M", dftMemo, Variant::FromString(""), "\"\""},
        {"control characters of M become blanks", dftMemo, Variant::FromString("a\tb\r\n"), "\"a b  \""},
        {"quote in M is doubled", dftMemo, Variant::FromString("5\" disk"), "\"5\"\" disk\""},
        {"M has no length limit", dftMemo, Variant::FromString(std::string(1000, 'm')), "\"" + std::string(1000, 'm') + "\""},
        {"L true", dftLogical, Variant::FromBool(true), "\"T\""},
        {"L false", dftLogical, Variant::FromBool(false), "\"F\""},
        {"byte 0", dftNumber, Variant::FromUInt8(0), "0"},
        {"large LongWord has no sign", dftNumber, Variant::FromUInt32(4294967295u), "4294967295"},
        {"negative integer", dftNumber, Variant::FromInt32(-5), "-5"},
        {"real", dftNumber, Variant::FromReal64(12.5), "12.5"},
        {"D stays empty", dftDate, Variant::FromReal80(EncodeDate(2024, 1, 5)), ""},
        {"unknown type stays empty", 9, Variant::FromString("z"), ""},
    };
    // Each case writes a headerless file with a comma separator. B always holds 1, so the expected
    // line is the case's text followed by ,1, and an empty text still leaves the comma.
    for (const Case& c : cases) {
        const std::string file = Path("v.csv");
        {
            tCSVStream s(file, false, nullptr);
            s.Separator = ',';
            s.WithHeader = false;
            s.AddField("A", c.type, 10, 0);
            s.AddField("B", dftNumber, 10, 0);
            s.NewRecord();
            s.SetFieldValue(0, c.value);
            s.SetFieldValue(1, Variant::FromUInt8(1));
            s.PostRecord();
        }
        EXPECT_EQ(ReadText(file), c.text + ",1\r\n") << c.what;
        // Removed so that the next case starts without this case's file.
        std::filesystem::remove(file);
    }
}

// A post with no values set writes only the three separators of four empty fields. A later post
// without NewRecord writes another line from the same values.
TEST_F(CSVStreamTest, RecordLinesWithoutValuesAndRepeatedPosts) {
    {
        tCSVStream s(Path("r.csv"), false, nullptr);
        AddExportFields(s);
        s.NewRecord();
        s.PostRecord();
        s.SetFieldValue(0, Variant::FromUInt32(3));
        s.PostRecord();
        s.PostRecord();  // Values are not cleared by a post
    }
    EXPECT_EQ(ReadText(Path("r.csv")), "ID;PARENTID;KEY;DATEN\r\n;;;\r\n3;;;\r\n3;;;\r\n");
}

// With no record, not even the header line is written, though the file is still created.
TEST_F(CSVStreamTest, NoRecordLeavesAnEmptyFile) {
    {
        tCSVStream s(Path("n.csv"), false, nullptr);
        AddExportFields(s);
    }
    EXPECT_TRUE(std::filesystem::exists(Path("n.csv")));
    EXPECT_EQ(ReadBytes(Path("n.csv")).size(), 0u);
}

// With no fields, the header line and the record line are both empty, which leaves two bare CR LF
// pairs.
TEST_F(CSVStreamTest, StreamWithoutFieldsWritesEmptyLines) {
    {
        tCSVStream s(Path("z.csv"), false, nullptr);
        s.NewRecord();
        s.PostRecord();
    }
    EXPECT_EQ(ReadText(Path("z.csv")), "\r\n\r\n");
}

// Checks the quoting against Python's csv module. In the expected output, the key's doubled quotes
// are single again, and the semicolon inside quotes stays part of the value.
TEST_F(CSVStreamTest, PythonCsvModuleReadsTheExportBack) {
    const std::string file = Path("p.csv");
    {
        tCSVStream s(file, false, nullptr);
        AddExportFields(s);
        PostExportRecord(s, 7, "Mail", "user\r\npw\r\n");
        PostExportRecord(s, 12, "5\" floppy; \"the\" key", "a \"quoted\" line\r\nnext;line");
        PostExportRecord(s, 4294967295u, "", "");
    }
    int status = 0;
    const std::string out =
        RunCommand("/usr/bin/python3 " KR_TEST_SOURCE_DIR "/read_csv.py '" + file + "'", status);
    // Checked first, so a failing script shows its output instead of a mismatch.
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out,
              "ID|PARENTID|KEY|DATEN\n"
              "7|0|Mail|user  pw  \n"
              "12|0|5\" floppy; \"the\" key|a \"quoted\" line  next;line\n"
              "4294967295|0||\n");
}
