// Export of all entries to a dBase table with its memo file and to CSV text.

#include "ExchangeFixture.h"

#include "platform/core/FileUtils.h"

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <sys/resource.h>

using namespace kr;
using namespace krtest;

namespace {

std::string Right(const std::string& text) { return std::string(10 - text.size(), ' ') + text; }

} // namespace

TEST_F(ExchangeTest, DBaseExportWritesLiveEntriesInRowOrder) {
    Add("Mail", "user\r\npw");
    Add("Gone", "x");
    Add("Bank", "");
    db.DeleteCode(1);
    ex.FileName = Path("E.DBF");
    ex.ExportCodes(kxtDBase);

    const Bytes b = ReadBytes(ex.FileName);
    ASSERT_EQ(b.size(), 161u + 2 * 71);
    EXPECT_EQ(b[0], 0x8B);
    EXPECT_EQ(Slice(b, 4, 8), Hex("02000000 A100 4700"));
    EXPECT_EQ(Slice(b, 32, 18), Ascii("ID") + Hex("00000000 00000000 00") + Ascii("N") + Hex("00000000 0A00"));
    EXPECT_EQ(Slice(b, 32 * 4, 18), Ascii("DATEN") + Hex("00000000 0000") + Ascii("M") + Hex("00000000 0A00"));
    EXPECT_EQ(b[160], 0x0D);
    // flag, ID, ParentID, Key, memo block (0 for an empty text)
    EXPECT_EQ(Slice(b, 161, 71), Ascii(" " + Right("1") + Right("0") + Padded("Mail", 40) + Right("1")));
    EXPECT_EQ(Slice(b, 232, 71), Ascii(" " + Right("3") + Right("0") + Padded("Bank", 40) + Right("0")));
    EXPECT_EQ(ex.statuses, std::vector<std::int32_t>{dbsReady});
    // The current entry is the last one read.
    EXPECT_EQ(db.CodeName, "Bank");
}

TEST_F(ExchangeTest, CSVExportOfTheWorkedExample) {
    for (int i = 0; i < 6; ++i) Add("filler" + std::to_string(i), "");
    Add("Mail", "user\r\npw");  // ID 7
    Add("Say \"hi\"", "");
    for (int row = 0; row < 6; ++row) db.DeleteCode(row);
    ex.FileName = Path("E.csv");
    ex.ExportCodes(kxtCSV);
    EXPECT_EQ(ReadText(ex.FileName),
              "ID;PARENTID;KEY;DATEN\r\n"
              "7;0;\"Mail\";\"user  pw  \"\r\n"
              "8;0;\"Say \"\"hi\"\"\";\"\"\r\n");
    EXPECT_EQ(ex.statuses, std::vector<std::int32_t>{dbsReady});
}

TEST_F(ExchangeTest, NewEntriesBesideTheLargestIdKeepTheirOwnTextsAndAreAllExported) {
    // A file (damaged, or another program's) whose largest entry ID is 0xFFFFFFFE.
    const std::int32_t top = Add("Top", "top");
    db.ReadCode(top);
    db.CodeID = static_cast<std::int32_t>(0xFFFFFFFEu);
    db.WriteCode(top);
    ASSERT_TRUE(db.CloseDatabase());
    ASSERT_TRUE(db.OpenDatabase(Path("Codes.KYRDB"), "secret"));

    Add("One", "first");
    Add("Two", "second");
    Add("Three", "third");
    const std::vector<Entry> entries = Entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0], (Entry{-2, "Top", {"top"}}));
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 1; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        EXPECT_NE(static_cast<std::uint32_t>(e.id), 0xFFFFFFFFu) << e;
        EXPECT_NE(e.id, 0) << e;
        ids.push_back(static_cast<std::uint32_t>(e.id));
    }
    EXPECT_EQ(entries[1].lines, std::vector<std::string>{"first"});
    EXPECT_EQ(entries[2].lines, std::vector<std::string>{"second"});
    EXPECT_EQ(entries[3].lines, std::vector<std::string>{"third"});
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());

    ex.FileName = Path("E.csv");
    ex.ExportCodes(kxtCSV);
    std::string expected = "ID;PARENTID;KEY;DATEN\r\n4294967294;0;\"Top\";\"top  \"\r\n";
    for (std::size_t i = 1; i < entries.size(); ++i)
        expected += std::to_string(static_cast<std::uint32_t>(entries[i].id)) + ";0;\"" + entries[i].name + "\";\"" +
                    entries[i].lines[0] + "  \"\r\n";
    EXPECT_EQ(ReadText(ex.FileName), expected);
}

TEST_F(ExchangeTest, AnEntryStoredWithTheIdOfAllOnesIsExported) {
    // Its ID reads back as -1, as a deleted row's does; the row itself is live.
    const std::int32_t row = Add("Edge", "edge");
    db.ReadCode(row);
    db.CodeID = -1;
    db.WriteCode(row);
    ex.FileName = Path("E.csv");
    ex.ExportCodes(kxtCSV);
    EXPECT_EQ(ReadText(ex.FileName), "ID;PARENTID;KEY;DATEN\r\n4294967295;0;\"Edge\";\"edge  \"\r\n");
}

TEST_F(ExchangeTest, EmptyDatabaseExportsNoRecord) {
    ex.FileName = Path("E.DBF");
    ex.ExportCodes(kxtDBase);
    const Bytes table = ReadBytes(ex.FileName);
    ASSERT_EQ(table.size(), 32u);
    EXPECT_EQ(Slice(table, 4, 8), Hex("00000000 0000 0100"));
    EXPECT_EQ(Slice(ReadBytes(Path("E.DBT")), 0, 4), Hex("01000000"));  // the memo header alone
    EXPECT_EQ(ReadBytes(Path("E.DBT")).size(), 23u);

    ex.FileName = Path("E.CSV");
    ex.ExportCodes(kxtCSV);
    EXPECT_TRUE(FileExists(ex.FileName));
    EXPECT_EQ(FileSizeByName(ex.FileName), 0);
}

TEST_F(ExchangeTest, ExportReplacesAnOldFileWhateverItsExtension) {
    Add("Mail", "user");
    const std::string junk(5000, 'x');
    for (const char* name : {"KEYS.TXT", "KEYS.DBT", "KEYS.CSV"}) WriteBytes(Path(name), Ascii(junk));

    ex.FileName = Path("KEYS.TXT");  // a dBase table under this very name
    ex.ExportCodes(kxtDBase);
    EXPECT_EQ(FileSizeByName(ex.FileName), 161 + 71);
    const Bytes memo = ReadBytes(Path("KEYS.DBT"));
    EXPECT_EQ(memo.size(), 512u + 8 + 6);  // header block and one text, nothing of the old file
    EXPECT_EQ(std::count(memo.begin(), memo.end(), 'x'), 0);

    ex.FileName = Path("KEYS.CSV");
    ex.ExportCodes(kxtCSV);
    EXPECT_EQ(ReadText(ex.FileName), "ID;PARENTID;KEY;DATEN\r\n1;0;\"Mail\";\"user  \"\r\n");
}

TEST_F(ExchangeTest, DbfreadReadsTheExportedEntries) {
    Add("Mail", "user\r\npw");
    Add("Gone", "");
    Add("K\x81" "che", "");
    Add("Bank", "pin 1234");
    db.DeleteCode(1);
    ex.FileName = Path("Export.DBF");
    ex.ExportCodes(kxtDBase);
    int status = 0;
    const std::string out =
        RunCommand("/usr/bin/python3 " KR_TEST_SOURCE_DIR "/../streams/read_dbf.py '" + ex.FileName + "' 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "ID N 10 0\nPARENTID N 10 0\nKEY C 40 0\nDATEN M 10 0\n"
                   "1 | 0 | 'Mail' | 'user\\r\\npw\\r\\n'\n"
                   "3 | 0 | 'K\\xfcche' | None\n"
                   "4 | 0 | 'Bank' | 'pin 1234\\r\\n'\n");
}

TEST_F(ExchangeTest, FailedExportsSayWhyAndClaimNothing) {
    Add("Mail", "user");
    // A table named like its memo file would be replaced by the memo file.
    WriteBytes(Path("Tab.DBT"), Ascii("old"));
    ex.FileName = Path("Tab.DBT");
    EXPECT_NE(ExportError(ex, kxtDBase).find("the extension of its memo file"), std::string::npos);
    EXPECT_EQ(ReadText(Path("Tab.DBT")), "old");
    std::filesystem::create_directory(Path("Dir.DBF"));
    const struct {
        const char* name;
        std::string fileName;
        bool closeDatabase;
        const char* reason;
    } cases[] = {
        {"a directory in the way", Path("Dir.DBF"), false, "The existing file cannot be deleted."},
        {"missing directory", Path("none/E.DBF"), false, "Cannot create file"},
        {"no database open", Path("Old.DBF"), true, "No database is open."},
    };
    WriteBytes(Path("Old.DBF"), Ascii("old"));
    for (const auto& c : cases) {
        if (c.closeDatabase) db.DiscardDatabase();
        for (std::int32_t type : {kxtDBase, kxtCSV}) {
            ex.FileName = c.fileName;
            const std::string error = ExportError(ex, type);
            EXPECT_NE(error.find("could not be exported to " + c.fileName + ":\n"), std::string::npos) << c.name << error;
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        }
    }
    EXPECT_EQ(ReadText(Path("Old.DBF")), "old");  // refused before anything was touched
    EXPECT_FALSE(FileExists(Path("Old.DBT")));
}

// The memo file always stands beside its table, named like it in its letter case,
// whatever dots the folders hold; no other file is touched, and the import finds the
// memo file in either case.
TEST_F(ExchangeTest, TheMemoFileStandsBesideItsTableInItsOwnCase) {
    Add("Mail", "user\r\npw");
    Add("Bank", "pin");
    const std::vector<Entry> before = Entries();
    std::filesystem::create_directories(Path("my.dir"));
    std::filesystem::create_directories(Path(".keyroll"));
    for (const char* other : {"my.DBT", ".DBT", "keys.DBT"}) WriteBytes(Path(other), Ascii("keep"));
    const struct {
        const char* table;
        const char* memo;
    } cases[] = {
        {"my.dir/EXPORT", "my.dir/EXPORT.DBT"},
        {".keyroll/backup", ".keyroll/backup.DBT"},
        {"keys.dbf", "keys.dbt"},
        {"KEYS.DBF", "KEYS.DBT"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportAndImport(kxtDBase, Path(c.table)), before) << c.table;
        EXPECT_EQ(FileSizeByName(Path(c.memo)), 2 * 512 + 8 + 5) << c.table;  // two texts
        for (const char* other : {"my.DBT", ".DBT", "keys.DBT"}) EXPECT_EQ(ReadText(Path(other)), "keep") << c.table;
    }
    // A table from elsewhere whose memo file is spelled in the other case.
    std::filesystem::rename(Path("keys.dbt"), Path("OTHER.DBT"));
    std::filesystem::rename(Path("keys.dbf"), Path("other.dbf"));
    ex.FileName = Path("other.dbf");
    ex.ImportCodes(kxtDBase);
    EXPECT_EQ(Entries(), before);
}

namespace {

// Files this process writes may grow only up to `bytes` while it lives: a write
// beyond fails as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

private:
    rlimit old_{};
    void (*oldSignal_)(int) = nullptr;
};

} // namespace

TEST_F(ExchangeTest, AWriteThatFailsIsReportedWhereverItHappens) {
    // Enough text that the files are written in several pieces.
    std::string text;
    for (int l = 0; l < 20; ++l) text += std::string(60, 'x') + "\r\n";
    for (int i = 0; i < 300; ++i) Add("Entry " + std::to_string(i), text);
    for (std::int32_t type : {kxtDBase, kxtCSV}) {
        const std::string file = Path(type == kxtCSV ? "E.CSV" : "E.DBF");
        const std::string biggest = type == kxtCSV ? file : Path("E.DBT");
        ex.FileName = file;
        ex.ExportCodes(type);
        const auto size = static_cast<rlim_t>(FileSizeByName(biggest));
        ASSERT_GT(size, tDBStream::kWriteBufferSize) << file;
        // The first piece already, and only the very last byte.
        for (rlim_t limit : {size / 3, size - 1}) {
            std::string error;
            {
                FileSizeLimit fsize(limit);
                error = ExportError(ex, type);
            }
            EXPECT_NE(error.find("could not be exported to " + file + ":\n"), std::string::npos)
                << file << " limited to " << limit << ": " << error;
        }
    }
}
