// What an import refuses: files that hold no entries, files of another kind or
// layout, damaged tables and the files beside them, files that are no regular files,
// and files far larger than a codes database takes. Every refusal says what is wrong
// and changes no entry.

#include "ExchangeFixture.h"
#include "../MemoryLimits.h"
#include "exchange/ImportedEntries.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kr;
using namespace krtest;

namespace {

const std::vector<FieldSpec> kExportFields = {{"ID", 'N', 10}, {"PARENTID", 'N', 10}, {"KEY", 'C', 40}, {"DATEN", 'M', 10}};

// An export's record: the name and the memo field as given.
std::string Record(const std::string& name, const std::string& memoField) {
    return " " + Padded("1", 10) + Padded("0", 10) + Padded(name, 40) + memoField;
}

// A memo file of the export's kind holding `text` in block 1.
Bytes MemoWith(const std::string& text) {
    Bytes length(4);
    for (int i = 0; i < 4; ++i) length[i] = static_cast<std::uint8_t>(text.size() >> (8 * i));
    return Hex("02000000 00000000 000000000000000000 00 000000 0200") + Bytes(489, 0) + Hex("FFFF0800") + length +
           Ascii(text);
}

// A file of `size` bytes that begin with `head` and are zero behind it, taking no room.
void WriteSparse(const std::string& file, const Bytes& head, off_t size) {
    WriteBytes(file, head);
    ASSERT_EQ(::truncate(file.c_str(), size), 0);
}

// Runs body in a child process that is stopped after `seconds`: its exit code, or
// 128 + the signal that ended it. An import that waits for ever fails here in time.
int RunInChild(const std::function<int()>& body, unsigned seconds = 30) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(seconds);
        ::_exit(body());
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class ImportRefusalTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        Add("Mail", "user\r\npw");
        Add("Bank", "");
        before = Entries();
    }

    // Imports the file and answers the reason given; every entry must be as it was.
    std::string Refusal(const std::string& file, std::int32_t type) {
        ex.FileName = Path(file);
        const std::string error = ImportError(ex, type);
        const std::string head = "The entries could not be imported from " + ex.FileName + ":\n";
        const std::string tail = "\nNo entry has been changed.";
        EXPECT_EQ(Entries(), before) << file;
        if (error.compare(0, head.size(), head) != 0 || error.size() < head.size() + tail.size() ||
            error.compare(error.size() - tail.size(), tail.size(), tail) != 0)
            return "not refused: " + error;
        return error.substr(head.size(), error.size() - head.size() - tail.size());
    }

    // An export of the two entries, as GOOD.DBF with its memo file.
    void ExportGood() {
        ex.FileName = Path("GOOD.DBF");
        ex.ExportCodes(kxtDBase);
    }

    std::vector<Entry> before;
};

} // namespace

// A file from which no entry is read would leave the database empty: it is refused.
TEST_F(ImportRefusalTest, AFileWithoutEntriesChangesNothing) {
    WriteBytes(Path("one.csv"), Ascii("hello"));
    WriteBytes(Path("header.csv"), Ascii("ID;PARENTID;KEY;DATEN\r\n\r\n"));
    WriteSparse(Path("zeros.csv"), {}, off_t{200} << 20);
    WriteBytes(Path("none.dbf"), DBaseTable(0x8B, kExportFields, {}));
    WriteBytes(Path("none.dbt"), MemoWith(""));
    {
        tcKRLDatabase other;
        ASSERT_TRUE(other.CreateDatabase(Path("Other.KYRDB"), "pw"));
        other.CodeID = 0;
        other.CodeName = "Secret";
        other.CodeText.SetText("a;b;c;d\r\n1;2;3;4");
        other.WriteCode(-1);
        ASSERT_TRUE(other.CloseDatabase());
    }
    const std::pair<const char*, std::int32_t> files[] = {
        {"one.csv", kxtCSV}, {"header.csv", kxtCSV}, {"Other.KYRDB", kxtCSV}, {"zeros.csv", kxtCSV}, {"none.dbf", kxtDBase}};
    for (const auto& [file, type] : files) EXPECT_EQ(Refusal(file, type).find("The file holds no entries."), 0u) << file;
}

// Only the program's own CSV layout is read: its first line names the export's
// fields, in any letter case.
TEST_F(ImportRefusalTest, ACSVTextIsReadOnlyWithTheExportsHeader) {
    WriteBytes(Path("other.csv"), Ascii("NAME;USER;KEY;TEXT\r\n1;0;Mail;pw\r\n"));
    WriteBytes(Path("late.csv"), Ascii("\r\nID;PARENTID;KEY;DATEN\r\n1;0;Mail;pw\r\n"));
    for (const char* file : {"other.csv", "late.csv"})
        EXPECT_NE(Refusal(file, kxtCSV).find("It is not a Keyroll CSV export, whose first line is ID;PARENTID;KEY;DATEN."),
                  std::string::npos)
            << file;

    WriteBytes(Path("cased.csv"), Ascii("id;ParentID;Key;daten\n7;0;\"Web\";\"pin\"\n"));
    ex.FileName = Path("cased.csv");
    ex.ImportCodes(kxtCSV);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Web", {"pin"}}}));
}

// The first record lies right behind the terminator, or behind the one zero byte
// that some dBase III writers add: a header length that puts it anywhere else would
// read every record shifted, and is refused.
TEST_F(ImportRefusalTest, TheHeaderLengthMustPutTheFirstRecordBehindTheTerminator) {
    ExportGood();
    Bytes table = ReadBytes(Path("GOOD.DBF"));
    table[8] = 162;  // one byte more, and the usual end mark as a spare byte at the end
    WriteBytes(Path("LONGER.DBF"), table + Hex("1A"));
    std::filesystem::copy_file(Path("GOOD.DBT"), Path("LONGER.DBT"));
    EXPECT_EQ(Refusal("LONGER.DBF", kxtDBase),
              "The table's header length is 162, but its 4 field descriptors and their terminator take 161 bytes.");

    Bytes padded = DBaseTable(0x03, {{"ID", 'N', 2}, {"P", 'N', 2}, {"KEY", 'C', 4}, {"DATEN", 'C', 3}},
                              {"  1 0Web pin"});
    padded[8] += 1;
    padded.insert(padded.begin() + 32 + 4 * 32 + 1, 0x00);
    WriteBytes(Path("PADDED.DBF"), padded);
    ex.FileName = Path("PADDED.DBF");
    ex.ImportCodes(kxtDBase);
    EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "Web", {"pin"}}}));
}

// A block number is read whole: a field with anything but digits between blanks is
// refused, naming the record and the field.
TEST_F(ImportRefusalTest, AMemoBlockNumberIsReadWhole) {
    const std::string fields[] = {std::string("      1\0 2", 10), "     1 2  ", "        +1", "  1\x1A      "};
    for (const std::string& field : fields) {
        WriteBytes(Path("NUM.DBF"), DBaseTable(0x8B, kExportFields, {Record("Web", "         1"), Record("Bad", field)}));
        WriteBytes(Path("NUM.DBT"), MemoWith("pin"));
        EXPECT_EQ(Refusal("NUM.DBF", kxtDBase).find("Record 2, field DATEN: the memo field holds '"), 0u) << field;
    }
}

// Tables damaged in every part, and the files beside them: the refusal names the
// file, the part and what it should hold, never a bare read error.
TEST_F(ImportRefusalTest, EveryRefusalNamesThePartThatIsWrong) {
    ExportGood();
    const Bytes table = ReadBytes(Path("GOOD.DBF"));
    const Bytes memo = ReadBytes(Path("GOOD.DBT"));
    Bytes mdx(544, 0);
    mdx[0] = 2;
    std::copy_n("BAD", 3, mdx.begin() + 4);
    mdx[26] = 0x20;
    mdx[28] = 1;
    Bytes tag(32, 0);
    tag[0] = 200;  // page 200, far behind the end
    tag[4] = 'T';
    auto with = [](Bytes b, std::size_t at, const Bytes& bytes) {
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    const Bytes indexed = with(table, 28, {1});
    const std::size_t memoField = 161 + 61;

    const struct {
        const char* what;
        Bytes table;
        Bytes memo;   // none when empty
        Bytes index;  // none when empty
        const char* reason;
    } cases[] = {
        {"table cut inside its header", Slice(table, 0, 20), memo, {},
         "The table file BAD.DBF is 20 bytes long, shorter than its 32-byte header."},
        {"table cut inside its field descriptors", Slice(table, 0, 70), memo, {},
         "The table file ends inside its header: it is 70 bytes long, its header takes 161."},
        {"memo file under its header", table, Hex("0200000000"), {},
         "The memo file BAD.DBT is 5 bytes long, shorter than its 23-byte header."},
        {"index directory under its header", indexed, memo, Slice(mdx, 0, 300),
         "The index directory BAD.MDX is 300 bytes long, shorter than its 544-byte header."},
        {"index directory cut inside its tag entries", indexed, memo, with(mdx, 28, {0x60, 0xEA}),
         "The index directory BAD.MDX ends inside its tag entry 1 of 60000."},
        {"tag header past the end", indexed, memo, mdx + tag,
         "The index directory BAD.MDX ends inside the tag header of its tag entry 1 of 1 (page 200)."},
        {"block number beyond 32 bits", with(table, memoField, Ascii("4294967296")), memo, {},
         "Record 1, field DATEN: memo block 4294967296 lies beyond the end of the memo file."},
        {"block number of letters", with(table, memoField, Ascii("       abc")), memo, {},
         "Record 1, field DATEN: the memo field holds '       abc', not a block number of digits between blanks."},
        {"name field of letters", DBaseTable(0x03, {{"ID", 'N', 2}, {"P", 'N', 2}, {"KEY", 'N', 3}, {"DATEN", 'C', 2}},
                                             {"  1 0 12ab", "  2 0abcab"}),
         {}, {}, "Record 2, field KEY: 'abc' is not a valid integer value."},
        {"Visual FoxPro", with(table, 0, {0x30}), memo, {},
         "The table is a Visual FoxPro table (version byte 0x30), a kind this program does not read."},
        {"FoxPro", with(table, 0, {0xF5}), memo, {},
         "The table is a FoxPro table (version byte 0xF5), a kind this program does not read."},
        {"dBase 7", with(table, 0, {0x8C}), memo, {},
         "The table is a dBase 7 table (version byte 0x8C), a kind this program does not read."},
    };
    for (const auto& c : cases) {
        for (const char* f : {"BAD.DBF", "BAD.DBT", "BAD.MDX"}) std::filesystem::remove(Path(f));
        WriteBytes(Path("BAD.DBF"), c.table);
        if (!c.memo.empty()) WriteBytes(Path("BAD.DBT"), c.memo);
        if (!c.index.empty()) WriteBytes(Path("BAD.MDX"), c.index);
        EXPECT_EQ(Refusal("BAD.DBF", kxtDBase), c.reason) << c.what;
    }
}

// A table, memo file, index directory or CSV text that is a folder, a device or a
// named pipe (whose opening would wait for a writer for ever) is refused at once.
TEST_F(ImportRefusalTest, OnlyRegularFilesAreOpened) {
    ExportGood();
    const Bytes table = ReadBytes(Path("GOOD.DBF"));
    Bytes indexed = table;
    indexed[28] = 1;
    const struct {
        const char* what;
        const char* file;     // made a pipe, a folder or a link to a device
        char kind;            // 'p', 'd' or 'c'
        const char* import;   // the file imported
        const char* reason;
    } cases[] = {
        {"memo file a pipe", "T.DBT", 'p', "T.DBF", "The memo file T.DBT is a named pipe, not a regular file."},
        {"index directory a pipe", "T.MDX", 'p', "T.DBF", "The index directory T.MDX is a named pipe, not a regular file."},
        {"table a pipe", "T.DBF", 'p', "T.DBF", "The table file T.DBF is a named pipe, not a regular file."},
        {"CSV text a pipe", "T.CSV", 'p', "T.CSV", "The file is a named pipe, not a regular file."},
        {"memo file a folder", "T.DBT", 'd', "T.DBF", "The memo file T.DBT is a folder, not a regular file."},
        {"table a folder", "T.DBF", 'd', "T.DBF", "The table file T.DBF is a folder, not a regular file."},
        {"memo file a device", "T.DBT", 'c', "T.DBF", "The memo file T.DBT is a device, not a regular file."},
    };
    for (const auto& c : cases) {
        for (const char* f : {"T.DBF", "T.DBT", "T.MDX", "T.CSV"}) std::filesystem::remove_all(Path(f));
        WriteBytes(Path("T.DBF"), indexed);
        std::filesystem::copy_file(Path("GOOD.DBT"), Path("T.DBT"));
        WriteBytes(Path("T.MDX"), Bytes(544, 0));
        std::filesystem::remove(Path(c.file));
        if (c.kind == 'p') {
            ASSERT_EQ(::mkfifo(Path(c.file).c_str(), 0600), 0);
        }
        if (c.kind == 'd') std::filesystem::create_directory(Path(c.file));
        if (c.kind == 'c') std::filesystem::create_symlink("/dev/zero", Path(c.file));
        const std::int32_t type = std::string(c.import).ends_with(".CSV") ? kxtCSV : kxtDBase;
        // In a child, so that an import that waits is stopped and reported.
        const int rc = RunInChild([&] {
            const std::string reason = Refusal(c.import, type);
            if (reason == c.reason) return 0;
            std::fprintf(stderr, "%s: %s\n", c.what, reason.c_str());
            return 1;
        }, 10);
        EXPECT_EQ(rc, 0) << c.what;
    }
}

// No file makes an import take memory or time out of proportion to what a codes
// database holds: the limit is counted while the file is read, and a memo text is
// refused by its stated length before it is read. Measured in a child, under a limit
// of its address space where no sanitizer needs that.
TEST_F(ImportRefusalTest, AnImportTakesMemoryInProportionToWhatItKeeps) {
    constexpr off_t kBig = off_t{200} << 20;
    WriteSparse(Path("BIG.CSV"), Ascii("ID;PARENTID;KEY;DATEN\r\n1;0;\"x\";\""), kBig);
    WriteBytes(Path("LONG.DBF"), DBaseTable(0x8B, kExportFields, {Record("Long", "         1")}));
    Bytes memo = MemoWith("");
    const std::uint32_t stated = static_cast<std::uint32_t>(kBig - 520);
    for (int i = 0; i < 4; ++i) memo[516 + i] = static_cast<std::uint8_t>(stated >> (8 * i));
    WriteSparse(Path("LONG.DBT"), memo, kBig);
    // 1.7 million records of zero bytes.
    constexpr std::uint32_t kRecords = 1700000;
    Bytes header = DBaseTable(0x03, kExportFields, {});
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<std::uint8_t>(kRecords >> (8 * i));
    WriteSparse(Path("ZEROS.DBF"), header, off_t{161} + off_t{kRecords} * 71);

    const struct {
        const char* file;
        std::int32_t type;
        const char* reason;
    } files[] = {
        {"BIG.CSV", kxtCSV, "Line 2 takes more than 1 MB of the file, more than an import takes for one entry."},
        {"LONG.DBF", kxtDBase, "Record 1 takes more than 1 MB of the file, more than an import takes for one entry."},
        {"ZEROS.DBF", kxtDBase, "The records of the file come to more than 128 MB"}};
    for (const auto& [file, type, tooMuch] : files) {
        const int rc = RunInChild([&] {
            if (!test::LimitAddressSpace(100 * 1024)) return 3;
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts at what is resident now
            const long resident = test::StatusKb("VmHWM");
            const std::string reason = Refusal(file, type);
            if (reason.find(tooMuch) != 0) {
                std::fprintf(stderr, "%s: %s\n", file, reason.c_str());
                return 1;
            }
            return test::StatusKb("VmHWM") - resident > 64 * 1024 ? 2 : 0;
        });
        EXPECT_EQ(rc, 0) << file;
    }
}

// A record the import cannot take whole is refused, naming its line or record: never
// cut, shifted or dropped. Rows a spreadsheet left blank are no records.
TEST_F(ImportRefusalTest, ARecordIsTakenWholeOrTheImportIsRefused) {
    const std::string name60(60, 'n');
    const struct {
        const char* file;
        std::string text;
        const char* reason;
    } cases[] = {
        {"blank.csv", "ID;PARENTID;KEY;DATEN\r\n;;;\r\n;;;\r\n\"\";;\"\";\r\n", "The file holds no entries."},
        {"six.csv", "ID;PARENTID;KEY;DATEN\r\n1;0;\"Web\";\"x\"\r\n1;0;Bank;pin;1234;tan 99\r\n",
         "Line 3 has 6 fields, more than the 4 the header names."},
        {"spaced.csv", "ID;PARENTID;KEY;DATEN\r\n2; 0; \"Mail; work\"; \"user; pw\"\r\n",
         "The file is no CSV text: line 2, field 3: text outside the quotes of a quoted field."},
        {"long.csv", "ID;PARENTID;KEY;DATEN\r\n\r\n1;0;\"" + name60 + "\";\"x\"\r\n",
         "Line 3: the name has 60 characters; an entry's name holds at most 40."},
        {"euro.csv", "ID;PARENTID;KEY;DATEN\r\n1;0;\"M\xC3\xBCller\";\"x\"\r\n2;0;\"Preis\";\"5 \xE2\x82\xAC\"\r\n",
         "Line 3: the text holds the character U+20AC, which an entry cannot hold (its characters are those of code "
         "page 850)."},
        {"mixed.csv", "\xEF\xBB\xBFID;PARENTID;KEY;DATEN\r\n1;0;\"K\x81" "che\";\"x\"\r\n",
         "Line 2: the name is not UTF-8 text, but the file begins with a UTF-8 byte-order mark; the file mixes "
         "character sets."},
        // Tag characters, which the system's converter drops without a trace.
        {"tag.csv", "ID;PARENTID;KEY;DATEN\r\n1;0;\"Bank\xF3\xA0\x81\x81\";\"x\"\r\n",
         "Line 2: the name holds the character U+E0041, which an entry cannot hold (its characters are those of "
         "code page 850)."},
        {"tageuro.csv", "\xEF\xBB\xBFID;PARENTID;KEY;DATEN\r\n1;0;\"Bank\";\"\xF3\xA0\x81\x81" "A\xE2\x82\xAC\"\r\n",
         "Line 2: the text holds the character U+E0041, which an entry cannot hold (its characters are those of "
         "code page 850)."},
    };
    for (const auto& c : cases) {
        WriteBytes(Path(c.file), Ascii(c.text));
        EXPECT_EQ(Refusal(c.file, kxtCSV), c.reason) << c.file;
    }

    std::vector<FieldSpec> wideKey = kExportFields;
    wideKey[2].width = 60;
    WriteBytes(Path("WIDE.DBF"), DBaseTable(0x03, wideKey, {" " + Padded("1", 10) + Padded("0", 10) + Padded("Web", 60) + Padded("", 10),
                                                            " " + Padded("2", 10) + Padded("0", 10) + name60 + Padded("", 10)}));
    EXPECT_EQ(Refusal("WIDE.DBF", kxtDBase), "Record 2: the name has 60 characters; an entry's name holds at most 40.");
}

// What spreadsheets write around the export's own layout is taken: blank rows at the
// end, a byte-order mark, a trailing separator, and UTF-8 text, which is stored in the
// entries' code page 850.
TEST_F(ImportRefusalTest, ASpreadsheetsCopyOfTheExportIsTaken) {
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        {"blank.csv", "ID;PARENTID;KEY;DATEN\r\n1;0;\"M\x81ller\";\"pw\"\r\n;;;\r\n;;;\r\n\r\n"},
        {"utf8.csv", "ID;PARENTID;KEY;DATEN\r\n1;0;\"M\xC3\xBCller\";\"pw\"\r\n"},
        {"bom.csv", "\xEF\xBB\xBFID;PARENTID;KEY;DATEN\r\n1;0;M\xC3\xBCller;pw\r\n"},
        {"trailing.csv", "\xEF\xBB\xBF" "ID;PARENTID;KEY;DATEN;\r\n1;0;\"M\xC3\xBCller\";\"pw\";\r\n;;;;\r\n"},
    };
    for (const auto& c : cases) {
        WriteBytes(Path(c.file), Ascii(c.text));
        ex.FileName = Path(c.file);
        EXPECT_EQ(ImportError(ex, kxtCSV), "no error") << c.file;
        EXPECT_EQ(Entries(), (std::vector<Entry>{{1, "M\x81ller", {"pw"}}})) << c.file;
    }
}

// A file is UTF-8 with a byte-order mark, or when every name and text beyond ASCII
// in it is UTF-8, wherever that text stands: a name of the CSV or the table, or a
// memo text.
TEST_F(ImportRefusalTest, AUTF8FileIsReadAsUTF8Throughout) {
    const std::string rows = "1;0;\"M\xC3\xBCller\";\"pw\"\r\n2;0;\"Web\";\"Stra\xC3\x9F" "e\"\r\n";
    const std::vector<Entry> expected{{1, "M\x81ller", {"pw"}}, {2, "Web", {"Stra\xE1" "e"}}};
    for (const char* bom : {"", "\xEF\xBB\xBF"}) {
        WriteBytes(Path("u.csv"), Ascii(bom + std::string("ID;PARENTID;KEY;DATEN\r\n") + rows));
        ex.FileName = Path("u.csv");
        EXPECT_EQ(ImportError(ex, kxtCSV), "no error") << bom;
        EXPECT_EQ(Entries(), expected) << bom;
    }
    WriteBytes(Path("U.DBF"), DBaseTable(0x8B, kExportFields, {Record("M\xC3\xBCller", "         1"),
                                                               Record("Web", "         2")}));
    Bytes memo = MemoWith("pw");
    memo.resize(1024, 0);
    const std::string second = "Stra\xC3\x9F" "e";
    memo.insert(memo.end(), {0xFF, 0xFF, 0x08, 0x00, static_cast<std::uint8_t>(second.size()), 0, 0, 0});
    memo.insert(memo.end(), second.begin(), second.end());
    memo[0] = 3;
    WriteBytes(Path("U.DBT"), memo);
    ex.FileName = Path("U.DBF");
    EXPECT_EQ(ImportError(ex, kxtDBase), "no error");
    EXPECT_EQ(Entries(), expected);
}

// What an import takes is in proportion to a real codes database: 200,000 entries of
// the export's shape (the CSV of 312 bytes for each, the table of 71 and its memo text
// of 260) are taken, and a table of 1.7 million empty records is not.
TEST(ImportedEntriesTest, TakesTheExportOfAtLeast200000EntriesOfARealShape) {
    tImportedEntries::RequireRoomFor(200000, 71 + 260);
    EXPECT_THROW(tImportedEntries::RequireRoomFor(1700000, 71), EExchangeError);
    tImportedEntries imported;
    const std::string name(40, 'n');
    std::string text;
    for (int line = 0; line < 5; ++line) text += std::string(50, 'x') + "\r\n";
    for (int i = 0; i < 200000; ++i) imported.Add("Line " + std::to_string(i + 2), name, text, 312);
    EXPECT_EQ(imported.Take().size(), 200000u);
}
