// Tables exchanged with independent dBase code: Debian's python3-dbfread reads what
// the stream writes, and the stream reads a dBase III memo table of python3-dbf.

#include "StreamTestFiles.h"
#include "exchange/uDBStream.h"
#include "platform/core/DateTime.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace krtest;

namespace {

class InteropTest : public ScratchDir {};

// The trailing blank lets the script path follow directly.
const std::string kPython = "/usr/bin/python3 ";

std::string RunScript(const std::string& script, const std::string& arg) {
    int status = 0;
    // The script comes from the source tree and its argument goes in single quotes; stderr joins
    // stdout so a failing script's message shows in the failure output, and the output is returned
    // even when the status fails the test.
    const std::string out = RunCommand(kPython + KR_TEST_SOURCE_DIR "/" + script + " '" + arg + "' 2>&1", status);
    EXPECT_EQ(status, 0) << out;
    return out;
}

} // namespace

TEST_F(InteropTest, DbfreadReadsOurTableAndMemoTexts) {
    const std::string file = Path("Export.DBF");
    const std::string longText = std::string(1000, 'x') + "\r\nend";
    {
        tDBaseStream s(file, false, nullptr);
        s.AddField("ID", dftNumber, 10, 0);
        s.AddField("ParentID", dftNumber, 10, 0);
        s.AddField("Key", dftText, 40, 0);
        s.AddField("Daten", dftMemo, 0, 0);
        // Logical and date fields asked with width 0 are written 1 and 8 wide, as the script's
        // field list shows.
        s.AddField("Ok", dftLogical, 0, 0);
        s.AddField("Day", dftDate, 0, 0);
        // The last row's 4294967295, the largest UInt32, fills all ten digits of ID; its empty
        // text and the fields left unset come back as None.
        struct Row {
            std::uint32_t id, parent;
            std::string key, text;
            bool setRest;
        } rows[] = {
            {7, 0, "Mail", "user\r\npw\r\n", true},
            {12, 7, "K\x81" "che", longText, true},
            {4294967295u, 0, "", "", false},
        };
        for (const Row& r : rows) {
            s.Append();
            s.SetFieldValue(0, Variant::FromUInt32(r.id));
            s.SetFieldValue(1, Variant::FromUInt32(r.parent));
            // "K\x81che" holds byte 0x81, ü in code page 850, which the script prints as ü.
            s.SetFieldValue(2, Variant::FromString(r.key));
            // The long text is 1005 characters and takes (1005 + 8) / 512 + 1 = 2 blocks.
            s.SetFieldValue(3, Variant::FromString(r.text));
            if (r.setRest) {
                s.SetFieldValue(4, Variant::FromBool(r.id == 7));
                s.SetFieldValue(5, Variant::FromReal80(EncodeDate(2024, 1, 5)));
            }
            s.Post();
        }
    }
    // The script prints each field as name, type, width and decimals, then one line per record
    // with its values joined by " | ".
    EXPECT_EQ(RunScript("read_dbf.py", file),
              "ID N 10 0\nPARENTID N 10 0\nKEY C 40 0\nDATEN M 10 0\nOK L 1 0\nDAY D 8 0\n"
              "7 | 0 | 'Mail' | 'user\\r\\npw\\r\\n' | True | datetime.date(2024, 1, 5)\n"
              "12 | 7 | 'K\\xfcche' | '" + std::string(1000, 'x') + "\\r\\nend' | False | datetime.date(2024, 1, 5)\n"
              "4294967295 | 0 | '' | None | None | None\n");
}

TEST_F(InteropTest, ReadsADBase3MemoTableOfPythonDbf) {
    const std::string file = Path("PY3.dbf");
    // write_dbf3.py creates PY3.dbf and its memo file.
    RunScript("write_dbf3.py", file);
    tDBaseStream s(file, true, nullptr);
    EXPECT_EQ(s.DBaseLevel, 0);
    ASSERT_NE(s.Memo, nullptr);  // PY3.dbt, found whatever the case of its extension
    ASSERT_EQ(s.FieldCount, 6);
    ASSERT_EQ(s.RecordCount, 3u);
    const std::vector<std::vector<Variant>> expected = {
        {Variant::FromString("Mail"), Variant::FromString("user\r\npw"), Variant::FromInt32(42),
         Variant::FromReal80(12.5L), Variant::FromBool(true), Variant::FromReal80(EncodeDate(2024, 1, 5))},
        {Variant::FromString("Bank"), Variant::FromString(std::string(600, 'x') + "\r\nend"), Variant::FromInt32(-7),
         Variant::FromReal80(-0.25L), Variant::FromBool(false), Variant::FromReal80(0.0L)},
        {Variant::FromString("K\x81" "che"), Variant::FromString(""), Variant::FromInt32(0), Variant::FromReal80(0.0L),
         Variant::FromBool(false), Variant::FromReal80(EncodeDate(1999, 12, 31))},
    };
    for (std::uint32_t r = 0; r < expected.size(); ++r) {
        s.GotoRecord(r);
        for (std::int32_t f = 0; f < s.FieldCount; ++f) {
            // The kind is compared apart from the value, so a right value of another kind still
            // fails.
            const Variant v = s.GetFieldValue(f);
            EXPECT_EQ(v.GetKind(), expected[r][static_cast<std::size_t>(f)].GetKind()) << r << "/" << f;
            EXPECT_EQ(v, expected[r][static_cast<std::size_t>(f)]) << r << "/" << f << ": " << v.ToString();
        }
        // The checks an import makes find nothing wrong with another program's table.
        EXPECT_EQ(s.ReadMemoText(1), expected[r][1].ToString()) << r;
    }
    EXPECT_NO_THROW(s.Validate());
}
