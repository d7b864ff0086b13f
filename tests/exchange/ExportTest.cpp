// Export of all entries to a dBase table with its memo file and to CSV text.

#include "ExchangeFixture.h"

#include "../engine/EngineTestSupport.h"
#include "exchange/ExportFiles.h"
#include "platform/core/FileUtils.h"
#include "platform/core/OverwriteFile.h"

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kr;
using namespace krtest;

namespace {

std::string Right(const std::string& text) { return std::string(10 - text.size(), ' ') + text; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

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
        {"a directory in the way", Path("Dir.DBF"), false, " is a folder.\nNo file has been changed."},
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

namespace {

// Every name in the folder, hidden ones included, with what it holds, so that a
// file changed, added or left behind shows.
std::vector<std::string> FolderState(const std::string& dir) {
    std::vector<std::string> state;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string line = e.path().filename().string();
        if (e.is_symlink()) line += " -> " + std::filesystem::read_symlink(e.path()).string();
        else if (e.is_regular_file()) {
            const std::string content = ReadText(e.path().string());
            line += " (" + std::to_string(content.size()) + " bytes, hash " +
                    std::to_string(std::hash<std::string>{}(content)) + ")";
        }
        state.push_back(line);
    }
    std::sort(state.begin(), state.end());
    return state;
}

} // namespace

// Whatever name leads to it, the open database's file is never replaced by an
// export: its name, a link to it, and the names of a dBase table's memo file and
// index directory.
TEST_F(ExchangeTest, NoExportReplacesTheOpenDatabase) {
    namespace fs = std::filesystem;
    const struct {
        const char* database;  // the database's file
        const char* link;      // a symbolic link to it, or nullptr
        const char* opened;    // the name it is opened under
        const char* exportTo;
        std::int32_t type;
        const char* what;      // what the message calls the file it names
        const char* named;
    } cases[] = {
        {"keys.KYRDB", nullptr, "keys.KYRDB", "keys.KYRDB", kxtCSV, "The file", "keys.KYRDB"},
        {"keys.KYRDB", nullptr, "keys.KYRDB", "keys.KYRDB", kxtDBase, "The table", "keys.KYRDB"},
        {"keys.DBT", nullptr, "keys.DBT", "keys.DBF", kxtDBase, "The memo file", "keys.DBT"},
        {"keys.MDX", nullptr, "keys.MDX", "keys.DBF", kxtDBase, "The index directory", "keys.MDX"},
        {"keys.KYRDB", "E.csv", "keys.KYRDB", "E.csv", kxtCSV, "The file", "E.csv"},
        {"keys.KYRDB", "E.DBT", "keys.KYRDB", "E.DBF", kxtDBase, "The memo file", "E.DBT"},
        {"keys.KYRDB", "link.KYRDB", "link.KYRDB", "keys.KYRDB", kxtDBase, "The table", "keys.KYRDB"},
    };
    // A folder holding only the database, with one entry, written and closed.
    auto freshDatabase = [&](const char* database) {
        db.DiscardDatabase();
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
        ASSERT_TRUE(db.CreateDatabase(Path(database), "pw"));
        Add("Mail", "user\r\npw");
        db.CloseDatabase();
    };
    for (const auto& c : cases) {
        freshDatabase(c.database);
        if (c.link) fs::create_symlink(c.database, Path(c.link));
        ASSERT_TRUE(db.OpenDatabase(Path(c.opened), "pw"));
        const std::vector<std::string> folder = FolderState(dir_.string());
        const std::vector<Entry> entries = Entries();

        ex.FileName = Path(c.exportTo);
        const std::string error = ExportError(ex, c.type);
        EXPECT_EQ(error, "The entries could not be exported to " + ex.FileName + ":\n" + c.what + " " + Path(c.named) +
                             " is the open database.\nNo file has been changed.")
            << c.exportTo;
        EXPECT_EQ(FolderState(dir_.string()), folder) << c.exportTo;
        EXPECT_EQ(Entries(), entries) << c.exportTo;
        db.CloseDatabase();
        ASSERT_TRUE(db.OpenDatabase(Path(c.opened), "pw")) << c.exportTo;
        EXPECT_EQ(Entries(), entries) << c.exportTo;
    }
    // The file decides, not the name: the memo file keys.dbt is another file than
    // the database keys.DBT.
    freshDatabase("keys.DBT");
    ASSERT_TRUE(db.OpenDatabase(Path("keys.DBT"), "pw"));
    ex.FileName = Path("keys.dbf");
    ex.ExportCodes(kxtDBase);
    EXPECT_EQ(FileSizeByName(Path("keys.dbf")), 161 + 71);
    EXPECT_TRUE(FileExists(Path("keys.dbt")));
    db.CloseDatabase();
    ASSERT_TRUE(db.OpenDatabase(Path("keys.DBT"), "pw"));
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Mail", {"user", "pw"}}}));
}

// A file in the way that the user marked read-only, or that is no file, is not
// replaced: refused by the file's permission bits for a user who may not write it
// and for root, who could.
TEST_F(ExchangeTest, AnExportDoesNotReplaceAReadOnlyFile) {
    namespace fs = std::filesystem;
    Add("Mail", "user");
    WriteBytes(Path("RO.DBF"), Ascii("old table"));
    WriteBytes(Path("RM.DBT"), Ascii("old memo"));
    WriteBytes(Path("RO.CSV"), Ascii("old text"));
    for (const char* f : {"RO.DBF", "RM.DBT", "RO.CSV"}) ASSERT_EQ(0, ::chmod(Path(f).c_str(), 0444));
    ASSERT_EQ(0, ::mkfifo(Path("P.CSV").c_str(), 0666));
    ASSERT_EQ(0, ::chmod(dir_.c_str(), 0777));  // the folder itself may be written by anyone
    const struct {
        const char* exportTo;
        std::int32_t type;
        std::string reason;
    } cases[] = {
        {"RO.DBF", kxtDBase, "The table " + Path("RO.DBF") + " is read-only."},
        {"RM.DBF", kxtDBase, "The memo file " + Path("RM.DBT") + " is read-only."},
        {"RO.CSV", kxtCSV, "The file " + Path("RO.CSV") + " is read-only."},
        {"P.CSV", kxtCSV, "The file " + Path("P.CSV") + " is not a regular file."},
    };
    const std::vector<std::string> folder = FolderState(dir_.string());
    for (const auto& c : cases) {
        ex.FileName = Path(c.exportTo);
        const std::string expected =
            "The entries could not be exported to " + ex.FileName + ":\n" + c.reason + "\nNo file has been changed.";
        EXPECT_EQ(ExportError(ex, c.type), expected);
        if (::geteuid() == 0) {
            EXPECT_EQ(0, kr::test::RunInChild([&] { return ExportError(ex, c.type) == expected ? 0 : 1; }, true))
                << c.exportTo << " as another user";
        }
        EXPECT_EQ(FolderState(dir_.string()), folder) << c.exportTo;
    }
    for (const char* f : {"RO.DBF", "RM.DBT", "RO.CSV"}) EXPECT_EQ(fs::status(Path(f)).permissions(), fs::perms(0444));
}

// Writes that fail half way leave no partial table claiming records it does not
// hold: the files written go, the files they were to replace stay as they were, and
// the error names the file the user chose.
TEST_F(ExchangeTest, AFailedExportLeavesNoPartialFile) {
    for (int i = 0; i < 3000; ++i) Add("Entry " + std::to_string(i) + std::string(30, '.'), "");
    // The first entries' texts, which fill the memo file beyond the limit.
    auto setTexts = [&](const std::string& text) {
        for (std::int32_t row = 0; row < 300; ++row) {
            db.ReadCode(row);
            db.CodeText.SetText(text);
            db.WriteCode(row);
        }
    };
    const struct {
        std::int32_t type;
        const char* file;
        std::vector<const char*> old;  // files there before the export
        std::string texts;
    } cases[] = {
        {kxtDBase, "E.DBF", {}, ""},  // the table fails
        {kxtDBase, "E.DBF", {"E.DBF", "E.DBT"}, ""},
        {kxtDBase, "E.DBF", {"E.DBF", "E.DBT"}, "user\r\npw"},  // the memo file fails
        {kxtCSV, "E.CSV", {}, ""},
        {kxtCSV, "E.CSV", {"E.CSV"}, ""},
    };
    for (const auto& c : cases) {
        setTexts(c.texts);
        const std::vector<Entry> entries = Entries();
        const std::string full = Path(std::string("Full.") + (c.type == kxtCSV ? "CSV" : "DBF"));
        ex.FileName = full;
        ex.ExportCodes(c.type);
        const std::string biggest = c.texts.empty() ? full : Path("Full.DBT");
        ASSERT_GT(FileSizeByName(biggest), 100000) << "the export must write more than the limit";
        std::filesystem::remove(full);
        std::filesystem::remove(ChangeFileExt(full, ".DBT"));
        for (const char* old : c.old) WriteBytes(Path(old), Ascii(std::string("old ") + old));
        const std::vector<std::string> folder = FolderState(dir_.string());

        ex.FileName = Path(c.file);
        std::string error;
        {
            FileSizeLimit fsize(100000);
            error = ExportError(ex, c.type);
        }
        const std::string failed = ExtractFileName(biggest) + " failing, " + std::to_string(c.old.size()) + " old files";
        EXPECT_TRUE(Contains(error, "could not be exported to " + ex.FileName + ":\n")) << error;
        // The file that failed, by the name the user chose.
        EXPECT_TRUE(Contains(error, ChangeFileExt(ex.FileName, ExtractFileExt(biggest)) + ": ")) << error;
        EXPECT_TRUE(Contains(error, "\nNo file has been changed.")) << error;
        EXPECT_FALSE(Contains(error, ".keyroll-export")) << error;
        EXPECT_EQ(FolderState(dir_.string()), folder) << failed;
        EXPECT_EQ(Entries(), entries) << failed;
        for (const char* old : c.old) std::filesystem::remove(Path(old));
    }
}

TEST_F(ExchangeTest, WorkFoldersThatKilledExportsLeftAreRemovedByTheNext) {
    namespace fs = std::filesystem;
    Add("Program", "user\r\npw");
    auto folderWithFile = [&](const std::string& name) {
        fs::create_directory(Path(name));
        WriteBytes(Path(name + "/E.DBF"), Ascii("user pw"));
    };
    folderWithFile(".keyroll-export-0badf00d");  // a killed export's
    folderWithFile(".keyroll-export-1234abcd");  // a running export's, held locked
    const int held = ::open(Path(".keyroll-export-1234abcd").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(0, ::flock(held, LOCK_EX));
    folderWithFile("keep");
    fs::create_directory_symlink(Path("keep"), Path(".keyroll-export-5eeda11a"));
    const bool root = ::geteuid() == 0;
    if (root) {
        folderWithFile(".keyroll-export-ofanother");
        ASSERT_EQ(0, ::chown(Path(".keyroll-export-ofanother").c_str(), 4321, 4321));
    }

    ex.FileName = Path("E.DBF");
    ex.ExportCodes(kxtDBase);
    ex.ExportCodes(kxtDBase);  // and again, while the first one's folder is gone
    ::close(held);

    EXPECT_FALSE(fs::exists(Path(".keyroll-export-0badf00d")));
    EXPECT_TRUE(fs::exists(Path(".keyroll-export-1234abcd/E.DBF")));
    EXPECT_TRUE(fs::is_symlink(Path(".keyroll-export-5eeda11a")));
    EXPECT_TRUE(fs::exists(Path("keep/E.DBF")));
    if (root) {
        EXPECT_TRUE(fs::exists(Path(".keyroll-export-ofanother/E.DBF")));
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_))
        if (Contains(e.path().filename().string(), ".keyroll-export-")) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {".keyroll-export-1234abcd", ".keyroll-export-5eeda11a"};
    if (root) expected.push_back(".keyroll-export-ofanother");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, left);
    const Bytes table = ReadBytes(Path("E.DBF"));
    ASSERT_GE(table.size(), 8u);
    EXPECT_EQ(1, table[4] | table[5] << 8 | table[6] << 16 | table[7] << 24);  // the record count
}

// Through the user's own link to a table, the memo file is written beside the table
// the link leads to, and the import finds it there: an older pair in that folder never
// pairs with the new export.
TEST_F(ExchangeTest, ADBaseExportThroughALinkKeepsTableAndMemoFileTogether) {
    namespace fs = std::filesystem;
    fs::create_directory(Path("private"));
    fs::create_directory(Path("shared"));
    Add("Old", "old text");
    ex.FileName = Path("private/k.dbf");
    ex.ExportCodes(kxtDBase);
    db.ClearCodes();
    for (int i = 0; i < 6; ++i) Add("Entry " + std::to_string(i), "text " + std::to_string(i));
    const std::vector<Entry> before = Entries();
    fs::create_symlink("../private/k.dbf", Path("shared/k.dbf"));
    fs::create_directory(Path("memos"));
    for (const bool memoLink : {false, true}) {
        // Also when the memo file's own name in that folder is a link: it is followed.
        if (memoLink) {
            fs::rename(Path("private/k.dbt"), Path("memos/k.dbt"));
            fs::create_symlink("../memos/k.dbt", Path("private/k.dbt"));
        }
        EXPECT_EQ(ExportAndImport(kxtDBase, Path("shared/k.dbf")), before) << memoLink;
        std::vector<std::string> shared;
        for (const auto& e : fs::directory_iterator(Path("shared"))) shared.push_back(e.path().filename().string());
        EXPECT_EQ(shared, std::vector<std::string>{"k.dbf"}) << memoLink;
        EXPECT_TRUE(fs::is_symlink(Path("shared/k.dbf")));
        EXPECT_EQ(fs::is_symlink(Path("private/k.dbt")), memoLink);
        ex.FileName = Path("private/k.dbf");
        ex.ImportCodes(kxtDBase);
        EXPECT_EQ(Entries(), before) << memoLink;
    }
}

// An export ended at any moment while it places a dBase pair leaves the old pair, no
// table, or the new pair: never a table beside another export's memo file. So it is
// for files renamed into place and for another user's files written where they
// stand (a user who may write them but not give a new file their owner).
TEST_F(ExchangeTest, AnExportKilledWhilePlacingLeavesNoMismatchedPair) {
    namespace fs = std::filesystem;
    // Many entries of the same shape, as two exports of the same database have.
    for (int i = 0; i < 200; ++i) Add("Entry " + std::to_string(i), "old text " + std::to_string(i));
    const std::vector<Entry> oldEntries = Entries();
    const std::string folder = Path("open");
    fs::create_directory(folder);
    ex.FileName = folder + "/E.DBF";
    ex.ExportCodes(kxtDBase);
    const std::string table = folder + "/E.DBF", memo = folder + "/E.DBT";
    const Bytes oldTable = ReadBytes(table), oldMemo = ReadBytes(memo);
    for (std::int32_t row = 0; row < 200; ++row) {
        db.ReadCode(row);
        db.CodeText.SetText("new text " + std::to_string(199 - row));
        db.WriteCode(row);
    }
    const std::vector<Entry> newEntries = Entries();
    const auto restoreNew = [&] {
        db.ClearCodes();
        for (const Entry& e : newEntries) {
            std::string text;
            for (const std::string& line : e.lines) text += line + "\r\n";
            Add(e.name, text);
        }
    };

    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "written where they stand" : "renamed into place");
        if (inPlace && ::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
        const kr::test::TUser exporter = inPlace ? kr::test::TUser{kr::test::kNobody, kr::test::kNobody, {}}
                                                 : kr::test::TUser{::geteuid(), ::getegid(), {}};
        const auto putOldPair = [&] {
            WriteBytes(table, oldTable);
            WriteBytes(memo, oldMemo);
            if (!inPlace) return;
            ASSERT_EQ(0, ::chmod(folder.c_str(), 0777));
            ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
            for (const std::string& f : {table, memo}) {
                ASSERT_EQ(0, ::chown(f.c_str(), 4321, 4321));
                ASSERT_EQ(0, ::chmod(f.c_str(), 0666));
            }
        };
        for (const char* step : {"table aside", "memo aside", "memo placed", "table placed"}) {
            ASSERT_NO_FATAL_FAILURE(putOldPair());
            EXPECT_EQ(128 + SIGKILL, kr::test::RunAsUser(exporter, [&] {
                          tExportFiles::SetStepHookForTests([&](const char* now) {
                              if (std::string(now) == step) ::raise(SIGKILL);
                          });
                          ex.ExportCodes(kxtDBase);
                          return 0;
                      }))
                << step;
            // Until the new table is in place there is no table an import takes.
            const std::string error = fs::exists(table) ? ImportError(ex, kxtDBase) : "no table";
            if (std::string(step) == "table placed") {
                EXPECT_EQ(error, "no error") << step;
                EXPECT_EQ(Entries(), newEntries) << step;
            } else {
                EXPECT_NE(error, "no error") << step;
            }
            restoreNew();
        }
        // The next export clears up what the killed ones left.
        EXPECT_EQ(0, kr::test::RunAsUser(exporter, [&] { return ExportError(ex, kxtDBase) == "no error" ? 0 : 1; }));
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"E.DBF", "E.DBT"}));
        ex.FileName = table;
        ASSERT_EQ(ImportError(ex, kxtDBase), "no error");
        EXPECT_EQ(Entries(), newEntries);
    }

    // A write that fails while the table is written where it stands puts the old
    // pair back, byte for byte.
    ASSERT_NO_FATAL_FAILURE([&] {
        WriteBytes(table, oldTable);
        WriteBytes(memo, oldMemo);
        for (const std::string& f : {table, memo}) {
            ASSERT_EQ(0, ::chown(f.c_str(), 4321, 4321));
            ASSERT_EQ(0, ::chmod(f.c_str(), 0666));
        }
    }());
    EXPECT_EQ(0, kr::test::RunAsUser({kr::test::kNobody, kr::test::kNobody, {}}, [&] {
        // The memo file's three writes go through; the table's body does not.
        int writes = 0;
        SetOverwriteWriteLimitForTests([&](std::int64_t, std::size_t count) { return ++writes == 5 ? 0 : count; });
        const std::string error = ExportError(ex, kxtDBase);
        SetOverwriteWriteLimitForTests({});
        return error.find("No file has been changed.") != std::string::npos ? 0 : 1;
    }));
    EXPECT_TRUE(ReadBytes(table) == oldTable);
    EXPECT_TRUE(ReadBytes(memo) == oldMemo);
}
