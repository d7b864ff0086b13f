// Import of all entries from a dBase table or CSV text: every record is read before
// the first entry is replaced.

#include "ExchangeFixture.h"

#include "exchange/CSVStream.h"
#include "exchange/DBaseStream.h"
#include "platform/core/FileUtils.h"

#include <filesystem>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace kr;
using namespace krtest;

namespace {


const std::vector<FieldSpec> kExportFields = {{"ID", 'N', 10}, {"PARENTID", 'N', 10}, {"KEY", 'C', 40}, {"DATEN", 'M', 10}};

// Texts of every kind a user keeps: none at all, blank lines, lines far longer than a
// stored line, quotes, separators and code page 850 letters. Names end in no blank,
// which a dBase text field cannot keep.
std::vector<std::pair<std::string, std::string>> VariedEntries(std::size_t n, unsigned seed) {
    std::mt19937 rnd(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
    const std::string alphabet = "abcXYZ 019;\"'.,-_\x81\x84\x94\xE1\xFE\xFF";
    auto text = [&](int length) {
        std::string t;
        for (int i = 0; i < length; ++i) t += alphabet[static_cast<std::size_t>(pick(0, int(alphabet.size()) - 1))];
        return t;
    };
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t e = 0; e < n; ++e) {
        std::string name = text(pick(0, 40));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        std::string body;
        const int kind = pick(0, 5);
        if (kind == 1) body = text(pick(300, 1500));                    // one long line
        if (kind == 2) body = "\r\n\r\n" + text(3) + "\r\n";             // blank lines
        for (int line = 0, lines = kind >= 3 ? pick(1, 40) : 0; line < lines; ++line)
            body += text(pick(0, 90)) + (pick(0, 3) == 0 ? "\n" : "\r\n");
        out.emplace_back(name, body);
    }
    return out;
}

} // namespace

// The CSV export writes each text on one line with its line breaks as blanks: the
// import keeps every character, in order, in stored lines of at most 50.
TEST_F(ExchangeTest, CSVExportThenImportKeepsEveryCharacter) {
    for (const auto& [name, text] : VariedEntries(15, 7)) Add(name, text);
    Add("long", std::string(1430, 'x') + "y");
    const std::vector<Entry> before = Entries();
    const std::vector<Entry> after = ExportAndImport(kxtCSV, Path("E.CSV"));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        std::string exported;  // the text as the export writes it
        for (const std::string& line : before[i].lines) exported += line + "  ";
        std::vector<std::string> expected;
        for (std::size_t at = 0; at < exported.size(); at += 50) expected.push_back(exported.substr(at, 50));
        EXPECT_EQ(after[i].lines, expected) << before[i];
    }
}

// A dBase export followed by an import gives back every entry unchanged, empty texts
// included.
TEST_F(ExchangeTest, DBaseExportThenImportChangesNoEntry) {
    for (const auto& [name, text] : VariedEntries(300, 11)) Add(name, text);
    std::vector<Entry> before = Entries();
    const std::vector<Entry> after = ExportAndImport(kxtDBase, Path("E.DBF"));
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        before[i].id = static_cast<std::int32_t>(i + 1);
        EXPECT_EQ(after[i], before[i]);
    }
}

// The program's own exports are code page 850 and come back byte for byte, also when
// the accented names and texts that come first are valid UTF-8 as well: every pair
// of a byte C2-DF and a byte 80-BF, a real name (Íñigo is D6 A4 in code page 850)
// or a text that reads ä in UTF-8.
TEST_F(ExchangeTest, TheOwnExportsImportBackWhateverTheirFirstAccentedTexts) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int lead = 0xC2; lead <= 0xDF; ++lead)
        for (int next = 0x80; next <= 0xBF; ++next) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(next)};
            pairs.emplace_back(pair + std::to_string(pairs.size()), "t" + pair);
        }
    ASSERT_EQ(pairs.size(), 1920u);
    const std::vector<std::vector<std::pair<std::string, std::string>>> databases = {
        pairs, {{"\xD6\xA4igo", "pw"}}, {{"Bank", "pin \xC3\xA4" "7"}}};
    for (const auto& first : databases)
        for (const auto& [type, file] : {std::pair{kxtCSV, "E.CSV"}, std::pair{kxtDBase, "E.DBF"}}) {
            db.ClearCodes();
            for (const auto& [name, text] : first) Add(name, text);
            Add("M\x81ller", "Stra\xE1" "e");
            // A CSV export writes each line break as two blanks.
            std::vector<Entry> before = Entries();
            if (type == kxtCSV)
                for (Entry& e : before) e.lines.front() += "  ";
            ex.FileName = Path(file);
            ex.ExportCodes(type);
            EXPECT_EQ(ImportError(ex, type), "no error") << first.front().first << " " << file;
            EXPECT_EQ(Entries(), before) << first.front().first << " " << file;
        }
}

// A table whose layout does not hold together would replace every entry by empty or
// garbled ones: the import refuses it, names the file and the reason, and changes
// nothing.
TEST_F(ExchangeTest, ADamagedTableIsRefusedBeforeAnyEntryChanges) {
    Add("first", "text");
    for (const auto& [name, text] : VariedEntries(14, 3)) Add(name, text);
    Add("two blocks", std::string(700, 'b'));
    ex.FileName = Path("GOOD.DBF");
    ex.ExportCodes(kxtDBase);
    const Bytes table = ReadBytes(Path("GOOD.DBF"));
    const Bytes memo = ReadBytes(Path("GOOD.DBT"));
    const std::vector<Entry> before = Entries();
    const std::size_t lastMemoField = 161 + 15 * 71 + 61;  // the memo field of "two blocks"
    const std::string secondBlockOfIt = std::to_string(memo.size() / 512);

    const struct {
        const char* what;
        std::size_t at;  // in the table, or in the memo file when inMemo
        bool inMemo;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"record length 1", 10, false, Hex("0100"), "The table's record length 1 does not match its fields, which need 71 bytes."},
        {"record length 30", 10, false, Hex("1E00"), "The table's record length 30 does not match its fields"},
        {"record length 0", 10, false, Hex("0000"), "The table's record length 0 does not match"},
        {"header length inside the descriptors", 8, false, Hex("6400"), "The table's header has no terminator 0x0D behind its 2 field descriptors, at byte 96."},
        {"header length past the records", 8, false, Hex("C800"), "The table's header length is 200, but its 4 field descriptors and their terminator take 161 bytes."},
        {"records past the end", 4, false, Hex("11"), "The table file is shorter than its 17 records: it ends inside record 17."},
        {"no terminator", 160, false, Ascii("X"), "The table's header has no terminator 0x0D behind its 4 field descriptors, at byte 160."},
        {"later dBase layout", 0, false, Hex("44"), "The table's version 0x44 has field descriptors of 48 bytes"},
        {"memo block size 1", 21, true, Hex("0001"), "The memo file's block size 1 cannot hold a memo block header."},
        {"dBase III table, dBase IV memo", 0, false, Hex("83"), "Record 1, field DATEN: memo block 1 holds a dBase IV memo text, but the table is marked as dBase III."},
        {"memo block past the end", lastMemoField, false, Ascii("      9999"), "Record 16, field DATEN: memo block 9999 lies beyond the end of the memo file."},
        {"memo block inside a text", lastMemoField, false, Ascii(std::string(10 - secondBlockOfIt.size(), ' ') + secondBlockOfIt), "holds no dBase IV memo text."},
        {"memo length past the end", 516, true, Hex("FFFFFF00"), "Record 1, field DATEN: the text of memo block 1 runs past the end of the memo file."},
    };
    for (const auto& c : cases) {
        const std::string name = std::string("T") + std::to_string(&c - cases);
        Bytes t = table, m = memo;
        Bytes& target = c.inMemo ? m : t;
        std::copy(c.bytes.begin(), c.bytes.end(), target.begin() + static_cast<std::ptrdiff_t>(c.at));
        WriteBytes(Path(name + ".DBF"), t);
        WriteBytes(Path(name + ".DBT"), m);
        ex.FileName = Path(name + ".DBF");
        const std::string error = ImportError(ex, kxtDBase);
        EXPECT_EQ(error.find("The entries could not be imported from " + ex.FileName + ":\n"), 0u) << c.what << ": " << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(Entries(), before) << c.what;
    }
}

// Tables of other kinds: a table whose memo texts lie in a kind of memo file that is
// not read (here SMT, version 0xE5) says so; a FoxPro table with its .FPT file is
// named as a kind of table that is not read.
TEST_F(ExchangeTest, AMemoFileOfAnotherKindIsNamedAsTheReason) {
    const std::string record = std::string(" ") + Padded("1", 10) + Padded("0", 10) + Padded("Mail", 40) + "         1";
    WriteBytes(Path("SMT.DBF"), DBaseTable(0xE5, kExportFields, {record}));
    WriteBytes(Path("FOX.DBF"), DBaseTable(0xF5, kExportFields, {record}));
    WriteBytes(Path("FOX.FPT"), Hex("00000002 0000 0040") + Bytes(504, 0) + Hex("00000001 00000002") + Ascii("pw"));
    Add("Old", "y");
    ex.FileName = Path("SMT.DBF");
    EXPECT_NE(ImportError(ex, kxtDBase).find("The table (version 0xE5) keeps its memo texts in a kind of memo file this program does not read."),
              std::string::npos);
    ex.FileName = Path("FOX.DBF");
    EXPECT_NE(ImportError(ex, kxtDBase).find("The table is a FoxPro table (version byte 0xF5), a kind this program does not read."),
              std::string::npos);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Old", {"y"}}}));
}

// Records may all point at one memo block: the import refuses more text than the
// entries can usefully hold instead of storing each copy.
TEST_F(ExchangeTest, TextsBeyondWhatTheEntriesCanHoldAreRefused) {
    constexpr int kRecords = 2300;  // 60,000 bytes each: beyond the 128 MB an import takes
    std::vector<std::string> records(kRecords, " " + Padded("1", 10) + Padded("0", 10) + Padded("Same", 40) + "         1");
    Bytes table = DBaseTable(0x8B, kExportFields, records);
    table[4] = kRecords & 0xFF;
    table[5] = kRecords >> 8;
    WriteBytes(Path("SHARED.DBF"), table);
    const std::string text(60000, 't');
    WriteBytes(Path("SHARED.DBT"), Hex("02000000 00000000 534841524544000000 00 000000 0200") + Bytes(489, 0) +
                                       Hex("FFFF0800 60EA0000") + Ascii(text));
    Add("Old", "y");
    ex.FileName = Path("SHARED.DBF");
    EXPECT_NE(ImportError(ex, kxtDBase).find("The records of the file come to more than 128 MB"), std::string::npos);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Old", {"y"}}}));
    // One record of that text is imported whole.
    table[4] = 1;
    table[5] = 0;
    WriteBytes(Path("SHARED.DBF"), Slice(table, 0, 161 + 71));
    ex.ImportCodes(kxtDBase);
    ASSERT_EQ(Entries().size(), 1u);
    EXPECT_EQ(Entries()[0].lines.size(), 1200u);
}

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
    // Renumbered in record order; an empty text comes back empty.
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Mail", {"user", "pw"}}, {2, "Bank", {}}, {3, "K\x81" "che", {"a"}}}));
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
                                        "9;9;\"Bank\";pin"));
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
        {"MISSING.DBF", kxtDBase, "The file does not exist."},
        {"EMPTY.DBF", kxtDBase, "The file holds no entries."},
        {"HEADER.DBF", kxtDBase, "The file holds no entries."},
        {"CUT.DBF", kxtDBase, "The table file is shorter than its 2 records: it ends inside record 2."},
        {"NOMEMO.DBF", kxtDBase, "The memo file of the table is missing: NOMEMO.DBT."},
        {"THREE.DBF", kxtDBase, "The table has 3 fields; at least 4 are needed."},
        {"NUMBER.DBF", kxtDBase, "Record 2, field KEY: 'abc' is not a valid integer value."},
        {"MISSING.CSV", kxtCSV, "The file does not exist."},
        {"EMPTY.CSV", kxtCSV, "The file holds no entries."},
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

// The import only reads: a table, memo file and index directory without write
// permission import all the same. Checked as an ordinary user, since root may write
// anyway.
TEST_F(ExchangeTest, ReadOnlyFilesAreImported) {
    Add("Mail", "user\r\npw");
    ex.FileName = Path("RO.DBF");
    ex.ExportCodes(kxtDBase);
    PatchBytes(Path("RO.DBF"), 28, {1});        // announces an index directory
    WriteBytes(Path("RO.MDX"), Bytes(544, 0));  // one without tags
    namespace fs = std::filesystem;
    for (const char* f : {"RO.DBF", "RO.DBT", "RO.MDX"})
        fs::permissions(Path(f), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::getuid() == 0 && ::setuid(65534) != 0) ::_exit(3);
        int code = 1;
        try {
            tKRLExchange reader;
            reader.FileName = Path("RO.DBF");
            const tKRLExchange::tEntries entries = reader.ImportDBase();
            if (entries.size() == 1 && entries[0].Name == "Mail" && entries[0].Text == "user\r\npw\r\n") code = 0;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            code = 2;
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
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
        if (ImportError(ex, kxtDBase) != "no error") {
            // A refused import leaves the list as it found it.
            db.ListBox = nullptr;
            EXPECT_STREQ(file, "EMPTY.DBF");
            ASSERT_EQ(list.Count(), 1);
            EXPECT_EQ(list.GetObject(0), 7);
            continue;
        }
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

// The program's own export of a large database is read back whole: 50,000 entries
// with names of 40 characters and five lines of 50 (a CSV of 15.6 MB). Storing them
// is the same as for any import; the benchmark measures the whole import.
TEST_F(ExchangeTest, TheExportOfALargeDatabaseIsReadBackWhole) {
    constexpr std::size_t kEntries = 50000;
    tKRLExchange::tEntries entries;
    for (std::size_t i = 0; i < kEntries; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "Entry %034zu", i);
        std::string text;
        for (char c = 'a'; c < 'f'; ++c) text += std::string(50, static_cast<char>(c + i % 7)) + "\r\n";
        entries.push_back({name, text});
    }
    // Written as the export writes them, without a database to take them from, which
    // would take long in a checked build.
    auto write = [&](tDBStream& stream, const std::function<void()>& begin, const std::function<void()>& post) {
        stream.AddField("ID", dftNumber, 10, 0);
        stream.AddField("ParentID", dftNumber, 10, 0);
        stream.AddField("Key", dftText, 40, 0);
        stream.AddField("Daten", dftMemo, 0, 0);
        for (std::size_t i = 0; i < kEntries; ++i) {
            begin();
            stream.SetFieldValue(0, Variant::FromUInt32(static_cast<std::uint32_t>(i + 1)));
            stream.SetFieldValue(1, Variant::FromUInt8(0));
            stream.SetFieldValue(2, Variant::FromString(entries[i].Name));
            stream.SetFieldValue(3, Variant::FromString(entries[i].Text));
            post();
        }
        stream.Flush();
    };
    {
        tDBaseStream table(Path("BIG.DBF"), false, {});
        write(table, [&] { table.Append(); }, [&] { table.Post(); });
    }
    {
        tCSVStream text(Path("BIG.CSV"), false, {});
        text.Separator = ';';
        write(text, [&] { text.NewRecord(); }, [&] { text.PostRecord(); });
    }
    EXPECT_GT(FileSizeByName(Path("BIG.DBT")), 15'000'000);
    EXPECT_GT(FileSizeByName(Path("BIG.CSV")), 15'000'000);
    ex.FileName = Path("BIG.DBF");
    const tKRLExchange::tEntries fromTable = ex.ImportDBase();
    ex.FileName = Path("BIG.CSV");
    const tKRLExchange::tEntries fromText = ex.ImportCSV();
    ASSERT_EQ(fromTable.size(), kEntries);
    ASSERT_EQ(fromText.size(), kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) {
        ASSERT_EQ(fromTable[i].Name, entries[i].Name) << i;
        ASSERT_EQ(fromTable[i].Text, entries[i].Text) << i;
        ASSERT_EQ(fromText[i].Name, entries[i].Name) << i;
        // The CSV export writes line breaks as blanks.
        std::string blanked = entries[i].Text;
        for (char& c : blanked) c = c == '\r' || c == '\n' ? ' ' : c;
        ASSERT_EQ(fromText[i].Text, blanked) << i;
    }
}
