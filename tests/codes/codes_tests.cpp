/*
 * Exercises the codes database: a table of entries (an ID, a ParentID and a name) and a table of
 * text lines (the entry's ID, a line number and the text), stored in one password-protected file.
 * Each test gets its own empty temp folder from the fixture. Entries are stored through Add, which
 * sets CodeID, CodeName and CodeText and calls WriteCode, and are read back through ReadCode and
 * Lines. A database must be created or opened before writes, and only CloseDatabase writes the
 * file. The checks cover row and ID reuse, the cutting of names and lines, the attached list,
 * reopening, scramble keys, backups, refusal of files of another layout, and long names and
 * symlinks.
 */
#include "codes/uKRLDatabase.h"
#include "engine/uQVDB.h"
#include "platform/core/FileUtils.h"
#include "platform/core/IniFile.h"
#include "platform/core/LittleEndian.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <tuple>
#include <sys/stat.h>
#include <unistd.h>

using namespace kr;

namespace {

// A list that counts its refills (one update bracket per FillList).
class CountingList : public TStringList {
public:
    // Counts how often an update bracket ends, so a test can see how many times the database
    // refilled the list.
    int refills = 0;

protected:
    // Only the closing call counts, so a begin/end pair adds exactly one.
    void SetUpdateState(bool updating) override {
        if (!updating) ++refills;
    }
};

class CodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process ID and the test name keep parallel runs and separate tests out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("krcodes_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever a run that had the same process ID may have left behind.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = (dir / "test.KYRDB").string();
    }
    void TearDown() override {
        // Gives the owner full rights on the folder again, so remove_all can enter it even if a
        // test narrowed them.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }

    // Stores a new entry and answers its row.
    static std::int32_t Add(tcKRLDatabase& db, const std::string& name, const std::string& text) {
        // A CodeID of 0 together with row -1 asks WriteCode for a new entry; WriteCode answers the
        // row it used, which counts up from 0 in an empty database.
        db.CodeID = 0;
        db.CodeName = name;
        db.CodeText.SetText(text);
        return db.WriteCode(-1);
    }
    // Copies the lines of the last read, or the last set text, into a vector so whole texts can be
    // compared in one assertion.
    static std::vector<std::string> Lines(const tcKRLDatabase& db) {
        std::vector<std::string> v;
        for (int i = 0; i < db.CodeText.Count(); ++i) v.push_back(db.CodeText[i]);
        return v;
    }

    std::filesystem::path dir;
    std::string file;
};

} // namespace

// Rows count from 0 and IDs from 1, so row 1 holds ID 2 and row 2 holds ID 3.
TEST_F(CodesTest, FirstEntriesAndIdReuse) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    EXPECT_EQ(0, Add(db, "a", "x"));
    EXPECT_EQ(1, Add(db, "b", "y"));
    EXPECT_EQ(2, Add(db, "c", "z"));
    db.ReadCode(1);
    EXPECT_EQ(2, db.CodeID);
    db.ReadCode(2);
    EXPECT_EQ(3, db.CodeID);
    // Deleting the entry with the largest ID gives that ID to the next new entry,
    // in the row freed last.
    db.DeleteCode(2);
    // Row 2 (ID 3) was freed last, so the new entry lands in row 2 and gets ID 3 again, because 3
    // is once more one past the largest live ID.
    db.CodeID = 0;
    EXPECT_EQ(2, Add(db, "d", "w"));
    EXPECT_EQ(0, db.CodeID);  // WriteCode(-1) leaves CodeID as the caller set it
    db.ReadCode(2);
    EXPECT_EQ(3, db.CodeID);
    EXPECT_EQ("d", db.CodeName);
}

// A 45-character name comes back cut to 40 characters. A 60-character line comes back as a
// 50-character piece and a 10-character piece. An empty line comes back as a single space, and
// empty text gives no lines at all.
TEST_F(CodesTest, NamesAreCutLongLinesGoOn) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    struct Case { std::string name, text; std::string nameBack; std::vector<std::string> linesBack; };
    const std::string n45(45, 'n'), n40(40, 'm'), l60(60, 'l'), l50(50, 'k');
    // A registration key pasted as one line: every character comes back, in order.
    std::string key255;
    // The characters run from '!' to '!' plus 89, all printable and none a line break, so the text
    // stays one line of 255 characters: five 50-character pieces, then 5 characters.
    for (int i = 0; i < 255; ++i) key255 += static_cast<char>('!' + i % 90);
    const Case cases[] = {
        {n45, l60, n45.substr(0, 40), {l60.substr(0, 50), l60.substr(50)}},
        {n40, l50, n40, {l50}},
        {"key", key255 + "\r\nnext", "key",
         {key255.substr(0, 50), key255.substr(50, 50), key255.substr(100, 50), key255.substr(150, 50),
          key255.substr(200, 50), key255.substr(250), "next"}},
        {"three", "one\r\n\r\nthree", "three", {"one", " ", "three"}},
        {"", "", "", {}},
    };
    std::vector<std::int32_t> rows;
    for (const auto& c : cases) {
        // Every entry is stored before any is read back, so the second loop sees only what the
        // table holds and not what is still in memory.
        rows.push_back(Add(db, c.name, c.text));
        // The cut to 40 characters happens only in the stored row; the field in memory still holds
        // the full name.
        EXPECT_EQ(c.name, db.CodeName);  // CodeName keeps its whole text until the next read
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        db.ReadCode(rows[i]);
        EXPECT_EQ(cases[i].nameBack, db.CodeName) << i;
        EXPECT_EQ(cases[i].linesBack, Lines(db)) << i;
    }
}

TEST_F(CodesTest, RewriteKeepsRowAndIdAndOrdersLines) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    const auto a = Add(db, "a", "1\r\n2\r\n3\r\n4");
    const auto b = Add(db, "b", "x");
    db.ReadCode(a);
    db.CodeText.SetText("only");
    // Writing to an existing row answers that same row and keeps the entry's ID: row 0 still reads
    // ID 1.
    EXPECT_EQ(a, db.WriteCode(a));
    db.ReadCode(a);
    EXPECT_EQ(1, db.CodeID);
    EXPECT_EQ((std::vector<std::string>{"only"}), Lines(db));
    // The freed line rows are reused last-in-first-out, so b's new lines lie in
    // another order in the table; they still come back in line order.
    db.ReadCode(b);
    // Whatever rows the five lines take, ReadCode answers them ordered by their line number.
    db.CodeText.SetText("p\r\nq\r\nr\r\ns\r\nt");
    db.WriteCode(b);
    db.ReadCode(b);
    EXPECT_EQ((std::vector<std::string>{"p", "q", "r", "s", "t"}), Lines(db));
}

TEST_F(CodesTest, ReadingDeletedAndOutsideRows) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    Add(db, "a", "x");
    Add(db, "b", "y\r\nz");
    Add(db, "c", "w");
    db.DeleteCode(1);
    // The count includes the deleted row: three rows, one of them deleted.
    EXPECT_EQ(3, db.GetCodeCount());
    struct Case { std::int32_t row; std::int32_t id; std::string name; std::size_t lines; };
    // A deleted row reads ID -1. Rows that are negative or past the end (3, 100) read ID 0, an
    // empty name and no lines. The live row 2 still reads "c" with ID 3.
    const Case cases[] = {{1, -1, "", 0}, {-1, 0, "", 0}, {3, 0, "", 0}, {100, 0, "", 0}, {2, 3, "c", 1}};
    for (const auto& c : cases) {
        db.ReadCode(c.row);
        EXPECT_EQ(c.id, db.CodeID) << c.row;
        EXPECT_EQ(c.name, db.CodeName) << c.row;
        EXPECT_EQ(c.lines, static_cast<std::size_t>(db.CodeText.Count())) << c.row;
    }
    // A thousand reads in one open database all give the lines back (find lists freed).
    for (int i = 0; i < 1000; ++i) db.ReadCode(0);
    EXPECT_EQ((std::vector<std::string>{"x"}), Lines(db));
}

TEST_F(CodesTest, ListIsRefilledOncePerWrite) {
    tcKRLDatabase db;
    CountingList list;
    db.ListBox = &list;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    Add(db, "b", "1\r\n2\r\n3");
    // One write gives one refill, however many lines the entry has.
    EXPECT_EQ(1, list.refills);
    Add(db, "", "");
    EXPECT_EQ(2, list.refills);
    ASSERT_EQ(2, list.Count());
    EXPECT_EQ("b", list[0]);
    // Each item's object is the row of its entry: "b" is in row 0 and the empty name in row 1.
    EXPECT_EQ(0, list.GetObject(0));
    EXPECT_EQ("", list[1]);
    EXPECT_EQ(1, list.GetObject(1));
    db.DeleteCode(0);
    // Neither deleting nor clearing goes through an update bracket here, so the count stays at 2.
    db.ClearCodes();
    EXPECT_EQ(2, list.refills);
    // After clearing, IDs and rows start again from 1 and 0.
    EXPECT_EQ(0, Add(db, "new", ""));
    db.ReadCode(0);
    EXPECT_EQ(1, db.CodeID);
    EXPECT_EQ(1, Add(db, "next", ""));
}

// After each step below, the list attached to the database must match, item by item with names and
// objects, a list filled fresh from the entries table.
TEST_F(CodesTest, EveryWriteLeavesTheListAsAFullRefill) {
    tcKRLDatabase db;
    TStringList list(true);
    db.ListBox = &list;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    const auto rename = [&](std::int32_t row, const std::string& name) {
        db.ReadCode(row);
        db.CodeName = name;
        db.WriteCode(row);
    };
    // As the window deletes: its item first, then the entry.
    const auto remove = [&](std::int32_t row) {
        // Each item's object is a row, and only one item can hold a given row.
        for (int i = 0; i < list.Count(); ++i)
            if (list.GetObject(i) == row) list.Delete(i);
        db.DeleteCode(row);
    };
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"first", [&] { Add(db, "b", "1"); }},
        {"before it", [&] { Add(db, "a", ""); }},
        {"same key, later row", [&] { Add(db, "B", ""); }},
        {"behind all", [&] { Add(db, "c", ""); }},
        {"renamed to a key that later rows have", [&] { rename(1, "b"); }},
        {"renamed to the front", [&] { rename(3, "0"); }},
        {"rewritten unchanged", [&] { rename(0, "b"); }},
        {"deleted, then its row taken again", [&] {
             remove(2);
             Add(db, "zz", "");
         }},
        {"a name that sorts between equal keys by row", [&] {
             remove(0);
             Add(db, "B", "");
         }},
        {"an item the list got from elsewhere", [&] {
             // The object -9 stands for no row in the table; once the next write has run, the list
             // must match a fresh fill, so this item must be gone.
             list.AddObject("<New Item>", -9);
             Add(db, "m", "");
         }},
        {"a new entry stored from its pending item", [&] {
             // The pending item's object is a negative number. Passing that number to WriteCode
             // stores the new entry from that item, which must then end up like any refilled item.
             const int n = list.Count() + 1;
             const std::string name = "<New Item " + std::to_string(n) + ">";
             db.AddPendingItem(name, -n);
             db.CodeID = 0;
             db.CodeName = name;
             db.CodeText.Clear();
             db.WriteCode(-n);
         }},
        {"a pending item, then another entry stored", [&] {
             db.AddPendingItem("<New Item>", -40);
             Add(db, "y", "");
         }},
        {"deleted by the codes database alone, then a new entry", [&] {
             // Deletes the entry that the list's first item shows, without touching the list; the
             // following write must bring the list into line again.
             db.DeleteCode(static_cast<std::int32_t>(list.GetObject(0)));
             Add(db, "after", "");
         }},
        {"cleared", [&] {
             db.ClearCodes();
             Add(db, "only", "");
         }},
    };
    for (const auto& s : steps) {
        s.step();
        TStringList refill(true);
        // The fresh fill of the entries table by its name column is the reference that the
        // attached list is compared against.
        db.KeyTable->FillList("*", refill, true, db.ColKey, -2);
        // ASSERT stops the step when the counts differ, so the item loop never indexes past the
        // shorter list.
        ASSERT_EQ(list.Count(), refill.Count()) << s.what;
        for (int i = 0; i < refill.Count(); ++i) {
            EXPECT_EQ(list[i], refill[i]) << s.what << ", item " << i;
            EXPECT_EQ(list.GetObject(i), refill.GetObject(i)) << s.what << ", item " << i;
        }
    }
}

// Rows changed in the tables themselves, past WriteCode and DeleteCode, still reach
// the names, the line rows and the largest ID kept beside the tables.
TEST_F(CodesTest, ChangesMadeInTheTablesReachWhatIsKeptBesideThem) {
    tcKRLDatabase db;
    TStringList list(true);
    db.ListBox = &list;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    for (const char* name : {"a", "b", "c", "d", "e"}) Add(db, name, std::string(name) + "1\r\n" + name + "2");
    tcQVDBTable& keys = *db.KeyTable;
    tcQVDBTable& lines = *db.DataTable;
    // Reads a row's ID column as an unsigned 32-bit value.
    const auto idOf = [&](std::int32_t row) { return static_cast<std::uint32_t>(keys.GetRowFieldValue(row, db.ColID).ToInt64()); };
    // Rewrites a row in place with its first four bytes (the ID, the KeyID) changed.
    const auto setId = [](tcQVDBTable& table, std::int32_t row, std::uint32_t id) {
        // GetRecord takes no row, so GoTo must select the row first. The buffer has exactly one
        // record's size, and PutLE32 writes the ID in little-endian byte order.
        std::vector<std::uint8_t> buf(static_cast<std::size_t>(table.RecordSize()));
        table.GoTo(row);
        table.GetRecord(buf.data());
        PutLE32(buf.data(), id);
        table.UpdateRow(row, buf.data());
    };
    const auto lineOf = [&](const std::string& text) {
        for (std::int32_t r = 0; r < lines.RecordCount(); ++r)
            if (!lines.RowIsDeleted(r) && lines.GetRowFieldValue(r, db.ColDaten).ToString() == text) return r;
        return -1;
    };
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"an entry's row deleted", [&] { keys.DeleteRow(2); }},
        {"a line deleted", [&] { lines.DeleteRow(lineOf("a2")); }},
        {"a line moved to another entry", [&] { setId(lines, lineOf("b1"), idOf(3)); }},
        {"an entry given the ID the next new one would get", [&] {
             // With IDs 1 to 5 and row 2 (ID 3) deleted, the largest live ID is 5, so row 0 is
             // given ID 6.
             std::uint32_t largest = 0;
             for (std::int32_t r = 0; r < keys.RecordCount(); ++r)
                 if (!keys.RowIsDeleted(r)) largest = std::max(largest, idOf(r));
             setId(keys, 0, largest + 1);
         }},
        {"the largest ID's row deleted, its row taken again", [&] {
             // Row 0 is live at this point (it now holds ID 6), so it is a valid starting point
             // for finding the row with the largest ID.
             std::int32_t top = 0;
             for (std::int32_t r = 0; r < keys.RecordCount(); ++r)
                 if (!keys.RowIsDeleted(r) && idOf(r) > idOf(top)) top = r;
             keys.DeleteRow(top);
             // The vector starts zero-filled, so the appended row has ID 1 and every other field
             // is zero.
             std::vector<std::uint8_t> buf(static_cast<std::size_t>(keys.RecordSize()));
             PutLE32(buf.data(), 1);
             keys.Append(buf.data());
         }},
        {"the lines cleared", [&] { lines.Clear(); }},
        {"the entries cleared", [&] { keys.Clear(); }},
    };
    for (const auto& s : steps) {
        s.step();
        // The list follows what it shows; a refill from the kept names gives the table's.
        db.FillList();
        TStringList refill(true);
        keys.FillList("*", refill, true, db.ColKey, -2);
        ASSERT_EQ(refill.Count(), list.Count()) << s.what;
        for (int i = 0; i < refill.Count(); ++i) {
            EXPECT_EQ(refill[i], list[i]) << s.what << ", item " << i;
            EXPECT_EQ(refill.GetObject(i), list.GetObject(i)) << s.what << ", item " << i;
        }
        // Every entry reads the lines that hold its ID, in line order.
        for (std::int32_t r = 0; r < keys.RecordCount(); ++r) {
            if (keys.RowIsDeleted(r)) continue;
            std::vector<std::pair<std::uint32_t, std::string>> held;
            for (std::int32_t l = 0; l < lines.RecordCount(); ++l)
                if (!lines.RowIsDeleted(l) && lines.GetRowFieldValue(l, db.ColKeyID).ToInt64() == idOf(r))
                    held.emplace_back(static_cast<std::uint32_t>(lines.GetRowFieldValue(l, db.ColSatzNr).ToInt64()),
                                      lines.GetRowFieldValue(l, db.ColDaten).ToString());
            std::stable_sort(held.begin(), held.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
            std::vector<std::string> expected;
            for (const auto& h : held) expected.push_back(h.second);
            db.ReadCode(r);
            EXPECT_EQ(expected, Lines(db)) << s.what << ", row " << r;
        }
        // A new entry takes an ID that no other live entry holds.
        const std::int32_t added = Add(db, "new", "");
        for (std::int32_t r = 0; r < keys.RecordCount(); ++r)
            if (r != added && !keys.RowIsDeleted(r)) {
                EXPECT_NE(idOf(added), idOf(r)) << s.what << ", row " << r;
            }
    }
}

TEST_F(CodesTest, CloseAndReopenGivesEverythingBack) {
    {
        tcKRLDatabase db;
        ASSERT_TRUE(db.CreateDatabase(file, "secret"));
        // Entries 0 to 9 land in rows 0 to 9, so after the reopen each row's name and lines can be
        // derived from the row number.
        for (int i = 0; i < 10; ++i) Add(db, "entry " + std::to_string(i), "user " + std::to_string(i) + "\r\npw");
        db.DeleteCode(4);
        // While open, the file carries the read-only attribute; a successful close sets it back to
        // normal and forgets the file name.
        EXPECT_EQ(faReadOnly, GetFileAttr(file));  // read-only while open
        ASSERT_TRUE(db.CloseDatabase());
        EXPECT_EQ(faNormal, GetFileAttr(file));
        EXPECT_EQ("", db.GetFileName());
        EXPECT_TRUE(db.CloseDatabase());  // nothing open: nothing written
    }
    tcKRLDatabase db;
    // The password is case-sensitive: "Secret" does not open a file made with "secret", and a
    // failed open leaves no file name set.
    EXPECT_FALSE(db.OpenDatabase(file, "Secret"));
    EXPECT_EQ("", db.GetFileName());
    ASSERT_TRUE(db.OpenDatabase(file, "secret"));
    EXPECT_EQ(file, db.GetFileName());
    int live = 0;
    for (int r = 0; r < db.GetCodeCount(); ++r) {
        db.ReadCode(r);
        if (db.CodeID == -1) continue;
        ++live;
        EXPECT_EQ("entry " + std::to_string(r), db.CodeName);
        EXPECT_EQ((std::vector<std::string>{"user " + std::to_string(r), "pw"}), Lines(db));
    }
    // Ten entries were stored and one was deleted, so nine rows are live.
    EXPECT_EQ(9, live);
    // The database key of the file, not the constant, reads the file.
    EXPECT_EQ(tKRLScrambleKeys::kBuiltInDatabaseKey, db.DB->ScrambleKey);
}

TEST_F(CodesTest, WrongSeedsCannotReadTheNames) {
    {
        tcKRLDatabase db;
        ASSERT_TRUE(db.CreateDatabase(file, "pw"));
        Add(db, "visible name", "text");
        ASSERT_TRUE(db.CloseDatabase());
    }
    std::ifstream in(file, std::ios::binary);
    // Reads the whole closed file as bytes, to search it for the name in plain text.
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(std::string::npos, bytes.find("visible name"));  // names are not stored in the clear

    const std::string ini = (dir / "Keyroll.INI").string();
    {
        // The block ends the settings object before FromSettings reads the same INI file.
        TBaseIniFile settings(ini);
        settings.WriteInteger("Data", "KeySeed", 12345);
    }
    tcKRLDatabase other;
    other.ScrambleKeys = tKRLScrambleKeys::FromSettings(TBaseIniFile(ini));
    EXPECT_EQ(12345, other.ScrambleKeys.KeySeed);
    // Only KeySeed is set in the INI; DataSeed keeps its built-in value.
    EXPECT_EQ(tKRLScrambleKeys::kBuiltInDataSeed, other.ScrambleKeys.DataSeed);
    ASSERT_TRUE(other.OpenDatabase(file, "pw"));
    other.ReadCode(0);
    // The open itself succeeds with a different KeySeed; only the names read differently.
    EXPECT_NE("visible name", other.CodeName);
    other.DiscardDatabase();
}

TEST_F(CodesTest, BackupIsHandedToTheEngineOnClose) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    ASSERT_TRUE(db.CloseDatabase());
    // Backup is set before the open and must still be set after it, and the close must then leave
    // exactly one backup file.
    db.Backup = true;
    ASSERT_TRUE(db.OpenDatabase(file, "pw"));
    EXPECT_TRUE(db.Backup);
    Add(db, "a", "b");
    ASSERT_TRUE(db.CloseDatabase());
    int backups = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("test.KYRDB_", 0) == 0 && e.path().extension() == ".BAK") ++backups;
    EXPECT_EQ(1, backups);
}

TEST_F(CodesTest, CreateReplacesAnExistingFile) {
    {
        tcKRLDatabase db;
        ASSERT_TRUE(db.CreateDatabase(file, "pw"));
        Add(db, "old", "old");
        ASSERT_TRUE(db.CloseDatabase());
    }
    tcKRLDatabase db;
    // Creating at an existing name replaces the file: the old entry is gone once the file is
    // reopened with the new password.
    ASSERT_TRUE(db.CreateDatabase(file, "pw2"));
    ASSERT_TRUE(db.CloseDatabase());
    ASSERT_TRUE(db.OpenDatabase(file, "pw2"));
    EXPECT_EQ(0, db.GetCodeCount());
}

TEST_F(CodesTest, FailedCloseKeepsTheEntries) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    ASSERT_TRUE(db.CloseDatabase());
    ASSERT_TRUE(db.OpenDatabase(file, "pw"));
    Add(db, "keep me", "line");
    // The folder goes away under the open database (root ignores permissions, so
    // a read-only folder would not stop the write).
    const auto moved = dir.string() + "_away";
    // With the folder renamed, the path leads nowhere and the save fails. The database stays open
    // with its entries in memory, so once the folder is renamed back the next close succeeds.
    std::filesystem::rename(dir, moved);
    EXPECT_FALSE(db.CloseDatabase());
    EXPECT_EQ(file, db.GetFileName());
    db.ReadCode(0);
    EXPECT_EQ("keep me", db.CodeName);
    std::filesystem::rename(moved, dir);
    EXPECT_TRUE(db.CloseDatabase());
    ASSERT_TRUE(db.OpenDatabase(file, "pw"));
    db.ReadCode(0);
    EXPECT_EQ("keep me", db.CodeName);
}

TEST_F(CodesTest, FilesWithoutTheCodesTablesAreRefused) {
    // An empty file loads as a database without tables.
    { std::ofstream(file, std::ios::binary); }
    tcKRLDatabase db;
    EXPECT_FALSE(db.OpenDatabase(file, "pw"));
    EXPECT_EQ("", db.GetFileName());

    // Another program's container: "Key" present, "KeyDaten" missing.
    const std::string other = (dir / "other.KYRDB").string();
    {
        tcQVDB raw(other, "pw");
        ASSERT_EQ(0, raw.Load());
        // 49 and 59 are the record sizes that the codes layout uses for its two tables (see the
        // layout test below).
        const auto t = raw.OpenTable(0, "Key", 49);
        raw.GetTable(t)->Header->AddColumn("ID", qtLW, 4);
        ASSERT_EQ(0, raw.Save());
    }
    EXPECT_FALSE(db.OpenDatabase(other, "pw"));
    EXPECT_EQ("", db.GetFileName());

    // Both tables and every column, but rows of another size: rows pass through
    // buffers of the schema's size, so a longer row would overrun them.
    for (const auto& [keySize, datenSize] : {std::pair{60, 59}, std::pair{49, 70}}) {
        const std::string wide = (dir / ("wide" + std::to_string(keySize) + ".KYRDB")).string();
        {
            tcQVDB raw(wide, "pw");
            ASSERT_EQ(0, raw.Load());
            tcQVDBTableHeader& key = *raw.GetTable(raw.OpenTable(0, "Key", keySize))->Header;
            key.AddColumn("ID", qtLW, 4);
            key.AddColumn("ParentID", qtLW, 4);
            key.AddColumn("Key", qtSC, 40);
            tcQVDBTableHeader& daten = *raw.GetTable(raw.OpenTable(0, "KeyDaten", datenSize))->Header;
            daten.AddColumn("KeyID", qtLW, 4);
            daten.AddColumn("SatzNr", qtLW, 4);
            daten.AddColumn("Daten", qtSC, 50);
            auto* rows = dynamic_cast<tcQVDBTable*>(raw.GetTable(0));
            // The row is filled with ones, so the file holds a real row of the other size and not
            // an empty table.
            const std::vector<std::uint8_t> row(static_cast<std::size_t>(keySize), 1);
            rows->Append(row.data());
            ASSERT_EQ(0, raw.Save());
        }
        EXPECT_FALSE(db.OpenDatabase(wide, "pw")) << keySize << " " << datenSize;
        EXPECT_EQ("", db.GetFileName());
    }

    // A name that does not exist leaves no file behind.
    EXPECT_FALSE(db.OpenDatabase((dir / "missing.KYRDB").string(), "pw"));
    EXPECT_FALSE(FileExists((dir / "missing.KYRDB").string()));
}

TEST_F(CodesTest, ReadsFollowEveryChangeOfTheLines) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    const auto a = Add(db, "a", "a1\r\na2");
    const auto b = Add(db, "b", "b1");
    const auto readAll = [&] {
        std::vector<std::vector<std::string>> all;
        for (int r = 0; r < db.GetCodeCount(); ++r) {
            db.ReadCode(r);
            all.push_back(Lines(db));
        }
        return all;
    };
    using Texts = std::vector<std::vector<std::string>>;
    EXPECT_EQ((Texts{{"a1", "a2"}, {"b1"}}), readAll());
    // Each change right after a full read must show in the next read.
    db.ReadCode(a);
    db.CodeText.SetText("a3");
    db.WriteCode(a);
    EXPECT_EQ((Texts{{"a3"}, {"b1"}}), readAll());
    db.DeleteCode(b);
    EXPECT_EQ((Texts{{"a3"}, {}}), readAll());
    // The deleted row of b is reused, so c gets b's row number.
    const auto c = Add(db, "c", "c1\r\nc2\r\nc3");  // reuses b's row and freed line rows
    EXPECT_EQ(b, c);
    EXPECT_EQ((Texts{{"a3"}, {"c1", "c2", "c3"}}), readAll());
    db.ClearCodes();
    // After ClearCodes, GetCodeCount is 0 and the read loop collects nothing.
    EXPECT_EQ(Texts{}, readAll());
    Add(db, "d", "d1");
    EXPECT_EQ((Texts{{"d1"}}), readAll());
}

TEST_F(CodesTest, TablesOfAnotherLayoutAreRefused) {
    struct Column { const char* name; std::uint32_t type, size; };
    using Columns = std::vector<Column>;
    const Columns key = {{"ID", qtLW, 4}, {"ParentID", qtLW, 4}, {"Key", qtSC, 40}};
    const Columns daten = {{"KeyID", qtLW, 4}, {"SatzNr", qtLW, 4}, {"Daten", qtSC, 50}};
    // Copies the columns and changes the type and size of one of them.
    const auto with = [](Columns cols, std::size_t i, std::uint32_t type, std::uint32_t size) {
        cols[i].type = type;
        cols[i].size = size;
        return cols;
    };
    struct Case { const char* what; Columns key, daten; bool opens; };
    // Only the exact layout opens: unsigned 4-byte qtLW IDs, and qtSC text of 40 and 50 characters
    // in that column order. A signed type, the plain string type, a shorter text column or a
    // missing column is refused.
    const Case cases[] = {
        {"the codes layout", key, daten, true},
        {"signed ID", with(key, 0, qtLI, 4), daten, false},
        {"signed ParentID", with(key, 1, qtLI, 4), daten, false},
        {"plain Key", with(key, 2, qtST, 40), daten, false},
        {"shorter Key", with(key, 2, qtSC, 30), daten, false},
        {"signed KeyID", key, with(daten, 0, qtLI, 4), false},
        {"signed SatzNr", key, with(daten, 1, qtLI, 4), false},
        {"plain Daten", key, with(daten, 2, qtST, 50), false},
        {"no ParentID: Key at 4", {key[0], key[2]}, daten, false},
    };
    for (const Case& c : cases) {
        const std::string name = (dir / (std::string(c.what) + ".KYRDB")).string();
        {
            tcQVDB raw(name, "pw");
            ASSERT_EQ(0, raw.Load());
            for (const auto& [table, size, columns] :
                 {std::tuple{"Key", 49, c.key}, std::tuple{"KeyDaten", 59, c.daten}}) {
                tcQVDBTableHeader& h = *raw.GetTable(raw.OpenTable(0, table, size))->Header;
                // A negative answer from AddColumn stops the test, so every case really builds the
                // layout it names.
                for (const Column& col : columns) ASSERT_GE(h.AddColumn(col.name, col.type, col.size), 0) << c.what;
            }
            ASSERT_EQ(0, raw.Save());
        }
        tcKRLDatabase db;
        EXPECT_EQ(c.opens, db.OpenDatabase(name, "pw")) << c.what;
    }
}

TEST_F(CodesTest, NamesAreUsedWholeAndLinksStayLinks) {
    // 300 bytes in folders the system takes: the file has that name.
    const std::filesystem::path folder = dir / std::string(200, 'd');
    std::filesystem::create_directories(folder);
    // The name's length is chosen so that the whole path is exactly 300 characters; for a
    // 250-character folder path, the name has 49 characters, plus one for the separator.
    const std::string whole = (folder / std::string(300 - folder.string().size() - 1, 'n')).string();
    ASSERT_EQ(300u, whole.size());
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(whole, "pw"));
    Add(db, "a", "x");
    EXPECT_TRUE(db.CloseDatabase());
    ASSERT_TRUE(db.OpenDatabase(whole, "pw"));
    EXPECT_EQ(1, db.GetCodeCount());
    EXPECT_TRUE(db.CloseDatabase());

    // A file name longer than the system takes: the save is refused, nothing is
    // written under another name.
    const std::string tooLong = (dir / std::string(300, 'n')).string();
    ASSERT_TRUE(db.CreateDatabase(tooLong, "pw"));
    Add(db, "b", "y");
    EXPECT_FALSE(db.CloseDatabase());
    // Drops the unsaved database so that the next create starts from nothing; afterwards the
    // folder must hold only the first file.
    db.DiscardDatabase();
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path().string());
    EXPECT_EQ(std::vector<std::string>{whole}, files);

    // A new database over a link replaces the file it points to; the link stays.
    const std::string link = (dir / "link.KYRDB").string();
    // The link points at the 300-character file. Creating through the link empties that file, and
    // the link itself stays a link.
    ASSERT_EQ(0, ::symlink(whole.c_str(), link.c_str()));
    ASSERT_TRUE(db.CreateDatabase(link, "pw"));
    EXPECT_TRUE(db.CloseDatabase());
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ASSERT_TRUE(db.OpenDatabase(whole, "pw"));
    EXPECT_EQ(0, db.GetCodeCount());
}

TEST_F(CodesTest, LinksThatLeadToNoFileAreRefusedAndStayAsTheyWere) {
    // A link to a missing file, and two links that point to each other.
    const std::string dangling = (dir / "dangling.KYRDB").string();
    const std::string loopA = (dir / "a.KYRDB").string(), loopB = (dir / "b.KYRDB").string();
    // The link targets are relative, so they resolve inside the test folder.
    ASSERT_EQ(0, ::symlink("missing.KYRDB", dangling.c_str()));
    ASSERT_EQ(0, ::symlink("b.KYRDB", loopA.c_str()));
    ASSERT_EQ(0, ::symlink("a.KYRDB", loopB.c_str()));
    tcKRLDatabase db;
    EXPECT_FALSE(db.OpenDatabase(dangling, "pw"));
    EXPECT_FALSE(db.OpenDatabase(loopA, "pw"));
    EXPECT_FALSE(db.CreateDatabase(loopA, "pw"));
    // A close with nothing open succeeds and leaves no file name.
    EXPECT_TRUE(db.CloseDatabase());
    EXPECT_EQ("", db.GetFileName());
    std::vector<std::pair<std::string, std::string>> links;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        links.emplace_back(e.path().filename().string(),
                           e.is_symlink() ? std::filesystem::read_symlink(e.path()).string() : "(no link)");
    // Sorted so the folder's listing order does not matter; the folder must hold exactly the three
    // links, with their targets unchanged, and no new file.
    std::sort(links.begin(), links.end());
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"a.KYRDB", "b.KYRDB"}, {"b.KYRDB", "a.KYRDB"}, {"dangling.KYRDB", "missing.KYRDB"}}),
              links);
}
