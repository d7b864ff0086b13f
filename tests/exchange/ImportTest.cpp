// Import of all entries from a dBase table or CSV text: every record is read before
// the first entry is replaced.

#include "ExchangeFixture.h"

#include "platform/core/FileUtils.h"

#include <filesystem>

using namespace kr;
using namespace krtest;

namespace {


const std::vector<FieldSpec> kExportFields = {{"ID", 'N', 10}, {"PARENTID", 'N', 10}, {"KEY", 'C', 40}, {"DATEN", 'M', 10}};

} // namespace

TEST_F(ExchangeTest, DBaseExportThenImportGivesBackEveryEntry) {
    Add("filler", "");
    Add("Mail", "user\r\npw");
    Add("Gone", "x");
    Add("Bank", "");
    Add("K\x81" "che", "a");
    db.DeleteCode(0);
    db.DeleteCode(2);
    ex.FileName = Path("E.DBF");
    ex.ExportCodes(kxtDBase);

    Add("Other", "y");
    ex.statuses.clear();
    ex.ImportCodes(kxtDBase);
    // Renumbered in record order; an empty text comes back as ":".
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Mail", {"user", "pw"}}, {2, "Bank", {":"}}, {3, "K\x81" "che", {"a"}}}));
    EXPECT_EQ(ex.statuses, (std::vector<std::int32_t>{4, 0, 5, 0, 3}));
}

TEST_F(ExchangeTest, ImportTakesTheThirdAndFourthFieldOfAnyTable) {
    WriteBytes(Path("FOREIGN.DBF"),
               DBaseTable(0x03, {{"NAME", 'C', 8}, {"ID", 'N', 4}, {"TITLE", 'C', 10}, {"NOTES", 'C', 20}},
                          {" " + Padded("joe", 8) + "   x" + Padded("  Mail", 10) + Padded("line1\r\nline2", 20),
                           "*" + Padded("ann", 8) + "   2" + Padded("Bank", 10) + Padded("pin", 20)}));
    Add("Old", "y");
    ex.FileName = Path("FOREIGN.DBF");
    ex.ImportCodes(kxtDBase);
    // Field names do not matter, nor does a broken ID; a record flagged "*" counts like any other.
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "  Mail", {"line1", "line2"}}, {2, "Bank", {"pin"}}}));
}

TEST_F(ExchangeTest, ATableWithoutRecordsLeavesNoEntry) {
    WriteBytes(Path("EMPTY.DBF"), DBaseTable(0x03, kExportFields, {}));
    Add("Old", "y");
    ex.FileName = Path("EMPTY.DBF");
    ex.ImportCodes(kxtDBase);
    EXPECT_TRUE(Entries().empty());
}

TEST_F(ExchangeTest, CSVImportReadsTheExportAndSpreadsheetText) {
    Add("Mail", "user\r\npw");
    ex.FileName = Path("E.CSV");
    ex.ExportCodes(kxtCSV);
    Add("Other", "");
    ex.ImportCodes(kxtCSV);
    // The export writes line breaks as blanks.
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Mail", {"user  pw  "}}}));

    WriteBytes(Path("SHEET.CSV"), Ascii("ID;PARENTID;KEY;DATEN\r\n"
                                        "1;0;Mail;\"user\r\npw\"\r\n"
                                        "x;y;\"Say \"\"hi\"\"\";\"\"\n"
                                        "\r\n"
                                        "9;9;\"Bank\";pin;extra"));
    ex.FileName = Path("SHEET.CSV");
    ex.ImportCodes(kxtCSV);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Mail", {"user", "pw"}}, {2, "Say \"hi\"", {}}, {3, "Bank", {"pin"}}}));
}

TEST_F(ExchangeTest, AFileThatCannotBeReadLeavesEveryEntry) {
    Add("Mail", "user\r\npw");
    Add("Bank", "");
    ex.FileName = Path("GOOD.DBF");
    ex.ExportCodes(kxtDBase);
    const std::vector<Entry> before = Entries();

    // The 32-byte table that an export of an empty database writes.
    {
        tcKRLDatabase empty;
        ASSERT_TRUE(empty.CreateDatabase(Path("Empty.KYRDB"), "pw"));
        RecordingExchange emptyEx;
        emptyEx.Codes = &empty;
        emptyEx.FileName = Path("HEADER.DBF");
        emptyEx.ExportCodes(kxtDBase);
        empty.DiscardDatabase();
    }
    Bytes good = ReadBytes(Path("GOOD.DBF"));
    std::filesystem::copy_file(Path("GOOD.DBT"), Path("CUT.DBT"));
    WriteBytes(Path("CUT.DBF"), Slice(good, 0, good.size() - 30));
    WriteBytes(Path("NOMEMO.DBF"), good);  // its memo file left behind
    WriteBytes(Path("EMPTY.DBF"), {});
    WriteBytes(Path("THREE.DBF"), DBaseTable(0x03, {{"ID", 'N', 10}, {"KEY", 'C', 40}, {"DATEN", 'C', 40}},
                                             {" " + std::string(90, 'a')}));
    WriteBytes(Path("NUMBER.DBF"), DBaseTable(0x03, {{"ID", 'N', 2}, {"P", 'N', 2}, {"KEY", 'N', 3}, {"DATEN", 'C', 2}},
                                              {"  1 0 12ab", "  2 0abcab"}));
    WriteBytes(Path("EMPTY.CSV"), Ascii("\r\n\r\n"));
    WriteBytes(Path("QUOTE.CSV"), Ascii("ID;PARENTID;KEY;DATEN\r\n1;0;\"Mail\";\"user\r\n"));
    WriteBytes(Path("SHORT.CSV"), Ascii("ID;PARENTID;KEY;DATEN\r\n1;0;Mail;pw\r\n2;0\r\n"));

    const struct {
        const char* file;
        std::int32_t type;
        const char* reason;
    } cases[] = {
        {"MISSING.DBF", kxtDBase, "The file does not exist or is empty."},
        {"EMPTY.DBF", kxtDBase, "The file does not exist or is empty."},
        {"HEADER.DBF", kxtDBase, ""},  // whatever the stream finds wrong with it
        {"CUT.DBF", kxtDBase, "Stream read error"},
        {"NOMEMO.DBF", kxtDBase, "The memo file of the table is missing."},
        {"THREE.DBF", kxtDBase, "The table has 3 fields; at least 4 are needed."},
        {"NUMBER.DBF", kxtDBase, "'abc' is not a valid integer value"},
        {"MISSING.CSV", kxtCSV, "The file does not exist or is empty."},
        {"EMPTY.CSV", kxtCSV, "The file does not exist or is empty."},
        {"QUOTE.CSV", kxtCSV, "line 2: a quoted field is not closed"},
        {"SHORT.CSV", kxtCSV, "Line 3 has 2 fields; at least 4 are needed."},
    };
    for (const auto& c : cases) {
        ex.FileName = Path(c.file);
        try {
            ex.ImportCodes(c.type);
            ADD_FAILURE() << c.file << ": no error";
        } catch (const EExchangeError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.find("The entries could not be imported from " + ex.FileName + ":\n"), 0u) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            EXPECT_NE(text.find("No entry has been changed."), std::string::npos) << text;
        }
        EXPECT_EQ(Entries(), before) << c.file;
    }
}

TEST_F(ExchangeTest, NothingIsReadWithoutAnOpenDatabase) {
    ex.FileName = Path("E.DBF");
    ex.ExportCodes(kxtDBase);
    ex.statuses.clear();
    db.DiscardDatabase();
    for (std::int32_t type : {kxtDBase, kxtCSV}) {
        try {
            ex.ImportCodes(type);
            ADD_FAILURE() << "no error";
        } catch (const EExchangeError& e) {
            EXPECT_NE(std::string(e.what()).find("No database is open."), std::string::npos);
        }
    }
    EXPECT_TRUE(ex.statuses.empty());
}

TEST_F(ExchangeTest, AnImportLeavesTheAttachedListAsAFullRefill) {
    // Names that sort alike in another case, and one twice: equal keys keep row order.
    Add("zeta", "a");
    Add("Mail", "b");
    Add("mail", "c");
    Add("", "d");
    Add("Mail", "e");
    db.DeleteCode(0);
    ex.FileName = Path("E.DBF");
    ex.ExportCodes(kxtDBase);
    WriteBytes(Path("EMPTY.DBF"), DBaseTable(0x03, kExportFields, {}));

    for (const char* file : {"E.DBF", "EMPTY.DBF"}) {
        // The list shows what the database held before, as the window's does.
        TStringList list(true);
        list.AddObject("Old", 7);
        db.ListBox = &list;
        ex.FileName = Path(file);
        ex.ImportCodes(kxtDBase);
        TStringList refill(true);
        db.ListBox = &refill;
        db.FillList();
        db.ListBox = nullptr;
        ASSERT_EQ(list.Count(), refill.Count()) << file;
        for (int i = 0; i < refill.Count(); ++i) {
            EXPECT_EQ(list[i], refill[i]) << file << " item " << i;
            EXPECT_EQ(list.GetObject(i), refill.GetObject(i)) << file << " item " << i;
        }
    }
}
