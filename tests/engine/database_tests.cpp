// Loading and saving the container: passwords, missing files, attributes, backups
// and saves that fail.
#include "EngineTestSupport.h"
#include "../MemoryLimits.h"

#include "platform/core/FileUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kr;
using namespace kr::test;

namespace {

// A saved codes database with `lines` text lines.
void MakeCodesFile(const std::string& file, int lines) {
    tcQVDB db(file, "pw");
    const CodesTables t = OpenCodesTables(db);
    t.key->Append(KeyRow(1, 0, "Entry").data());
    for (int i = 0; i < lines; ++i) t.daten->Append(DatenRow(1, static_cast<std::uint32_t>(i), "line").data());
    ASSERT_EQ(0, db.Save());
}

} // namespace

TEST(Database, PasswordCheckValue) {
    tcQVDB none("", "");
    EXPECT_EQ(0u, none.PasswordCheck);
    tcQVDB abc("", "abc");
    EXPECT_EQ(88209u, abc.PasswordCheck);
    EXPECT_EQ(88209u, abc.PasswordCheckValue("cab"));
    AddTable(abc, "T", 1);
    EXPECT_EQ(88208u, abc.PasswordCheckValue("abc"));  // the table count is taken off
    EXPECT_EQ(65280u * 65280u, none.PasswordCheckValue(std::string(255, '\xFF')));
}

TEST(Database, MissingFileIsCreatedEmptyAndReadOnlyWhileOpen) {
    const std::string file = FreshDir() + "NEW.KYRDB";
    {
        tcQVDB db(file, "pw");
        ASSERT_EQ(0, db.Load());
        EXPECT_EQ(0, db.TableCount());
        EXPECT_FALSE(db.Modified);
        EXPECT_EQ(0, db.FileSize);
        EXPECT_EQ(2048, FileSizeByName(file));
        EXPECT_EQ(faReadOnly, GetFileAttr(file));
        int changed = 0;
        db.OnFileChanged = [&](tcQVDB* sender) { EXPECT_EQ(&db, sender); ++changed; };
        EXPECT_EQ(0, db.Save());  // not modified: nothing written
        AddTable(db, "T", 4);
        EXPECT_EQ(0, db.Save());
        EXPECT_EQ(1, changed);  // its size was 0, the new file's 2048
        EXPECT_FALSE(db.Modified);
        EXPECT_EQ(faReadOnly, GetFileAttr(file));
    }
    EXPECT_EQ(faNormal, GetFileAttr(file));
    // Told that the file must be there, a load makes none.
    const std::string gone = ExtractFilePath(file) + "GONE.KYRDB";
    tcQVDB mustExist(gone, "pw");
    mustExist.MustExist = true;
    EXPECT_EQ(tcQVDB::kOpenFailed, mustExist.Load());
    EXPECT_FALSE(FileExists(gone));
    tcQVDB empty("", "");
    EXPECT_EQ(0, empty.Load());
    empty.Modified = true;
    EXPECT_EQ(tcQVDB::kNoFileName, empty.Save());
}

TEST(Database, WrongPasswordReadsOnlyTheHeader) {
    const std::string file = FreshDir() + "C.KYRDB";
    {
        tcQVDB db(file, "right");
        db.Description = "Mine";
        db.ScrambleKey = -5;
        db.HeaderFlag = 1;
        AddTable(db, "T", 4);
        ASSERT_EQ(0, db.Save());
    }
    tcQVDB db(file, "wrong");
    EXPECT_EQ(tcQVDB::kWrongPassword, db.Load());
    EXPECT_EQ(0, db.TableCount());
    EXPECT_EQ("Mine", db.Description);
    EXPECT_EQ(-5, db.ScrambleKey);
    EXPECT_EQ(1, db.HeaderFlag);
    EXPECT_EQ(faReadOnly, GetFileAttr(file));
}

TEST(Database, LoadThenSaveRewritesWithOneBackup) {
    const std::string dir = FreshDir();
    const std::string file = dir + "CODES.KYRDB";
    MakeCodesFile(file, 3);
    const Bytes original = ReadFileBytes(file);
    tcQVDB db(file, "pw");
    db.VersionMajor = 0;
    ASSERT_EQ(0, db.Load());
    EXPECT_TRUE(db.Modified);
    EXPECT_EQ(0, db.VersionMajor);
    db.Backup = true;
    ASSERT_EQ(0, db.Save());
    const auto names = FilesIn(dir);
    ASSERT_EQ(2u, names.size());
    const std::string backup = names[1];
    // CODES.KYRDB_YYYYMMDD_HHNNSS.BAK
    ASSERT_EQ(std::string("CODES.KYRDB_").size() + 15 + 4, backup.size());
    EXPECT_EQ(0u, backup.find("CODES.KYRDB_"));
    EXPECT_EQ('_', backup[20]);
    EXPECT_EQ(".BAK", backup.substr(backup.size() - 4));
    EXPECT_EQ(original, ReadFileBytes(dir + backup));
    EXPECT_EQ(original, ReadFileBytes(file));

    EXPECT_EQ(0, db.Save());  // nothing changed since: no write, no further copy
    EXPECT_EQ(2u, FilesIn(dir).size());
}

TEST(Database, FailedWriteLeavesTheOldFileAndModified) {
    // Files may grow to `limit` bytes only: at 0 the new file cannot even get its
    // 2048 bytes, at 4096 its writing breaks off in the row data.
    for (rlim_t limit : {rlim_t{0}, rlim_t{4096}}) {
        const std::string dir = FreshDir();
        const std::string file = dir + "BIG.KYRDB";
        MakeCodesFile(file, 10);
        const Bytes original = ReadFileBytes(file);
        tcQVDB db(file, "pw");
        ASSERT_EQ(0, db.Load());
        const CodesTables t = OpenCodesTables(db);
        for (int i = 0; i < 200; ++i) t.daten->Append(DatenRow(2, static_cast<std::uint32_t>(i), "more").data());

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
        const std::int32_t rc = db.Save();
        setrlimit(RLIMIT_FSIZE, &old);

        EXPECT_EQ(tcQVDB::kSaveFailed, rc) << limit;
        EXPECT_TRUE(db.Modified);
        EXPECT_EQ(original, ReadFileBytes(file));
        EXPECT_EQ(std::vector<std::string>{"BIG.KYRDB"}, FilesIn(dir));  // no temporary file left
        EXPECT_EQ(0, db.Save());  // with room again the save goes through
        tcQVDB again(file, "pw");
        again.ReadOnly = true;  // db has it open
        ASSERT_EQ(0, again.Load());
        EXPECT_EQ(210, dynamic_cast<tcQVDBTable*>(again.GetTable(1))->RecordCount());
    }
}

TEST(Database, UnopenableFileIsAnOpenFailure) {
    const std::string file = FreshDir() + "NOREAD.KYRDB";
    MakeCodesFile(file, 1);
    tcQVDB db(file, "pw");
    // No descriptor left for the process: the open is refused, also for root.
    int lowestFree = 0;
    while (::fcntl(lowestFree, F_GETFD) != -1) ++lowestFree;
    rlimit old{};
    getrlimit(RLIMIT_NOFILE, &old);
    rlimit none = old;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    setrlimit(RLIMIT_NOFILE, &none);
    const std::int32_t rc = db.Load();
    setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(tcQVDB::kOpenFailed, rc);
    EXPECT_EQ(0, db.TableCount());
    EXPECT_FALSE(db.Modified);
}

TEST(Database, SavedFileKeepsItsPermissions) {
    const std::string file = FreshDir() + "P.KYRDB";
    MakeCodesFile(file, 1);
    ::chmod(file.c_str(), 0600);
    tcQVDB db(file, "pw");
    ASSERT_EQ(0, db.Load());
    ASSERT_EQ(0, db.Save());
    struct stat st {};
    ::stat(file.c_str(), &st);
    EXPECT_EQ(0400u, st.st_mode & 0777);  // read-only while open, still private
}

TEST(Database, LoadTakesMemoryInProportionToTheFile) {
    // Files under 1 MB that the engine writes itself: tables of the largest record
    // size a file may give, and as many tables as fit.
    struct Case { int tables; std::int32_t recordSize; };
    for (const Case c : {Case{140, 1 << 24}, Case{6000, 4}}) {
        const std::string file = FreshDir() + "MANY.KYRDB";
        {
            tcQVDB db(file, "pw");
            for (int i = 0; i < c.tables; ++i) AddTable(db, "T" + std::to_string(i), c.recordSize);
            ASSERT_EQ(0, db.Save());
        }
        ASSERT_LT(FileSizeByName(file), 1 << 20);
        // Loaded in a child: under a limit of its address space (where no sanitizer
        // needs that), and its peak of resident memory measured.
        const int rc = RunInChild([&] {
            if (!LimitAddressSpace(128 * 1024)) return 3;
            std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts at what is resident now
            const long before = StatusKb("VmRSS");
            tcQVDB db(file, "pw");
            if (db.Load() != 0 || db.TableCount() != c.tables) return 1;
            return StatusKb("VmHWM") - before > 48 * 1024 ? 2 : 0;
        });
        EXPECT_EQ(0, rc) << c.tables << " tables";
    }
}

TEST(Database, ManyRowsGrowInPlaceAndComeBackFromTheFile) {
    // Rows enough for several blocks of the row storage, and rows added after a load.
    const std::string file = FreshDir() + "ROWS.KYRDB";
    const std::uint32_t n = 5000;
    auto value = [](tcQVDBTable* t, std::int32_t row) {
        t->GoTo(row);
        return t->GetFieldValue(0).ToInt64();
    };
    {
        tcQVDB db(file, "pw");
        ASSERT_EQ(0, db.Load());
        tcQVDBTable* t = AddTable(db, "T", 8);
        t->Header->AddColumn("V", qtLW, 4);
        Bytes row(8, 0);
        for (std::uint32_t i = 0; i < n; ++i) {
            PutLE(row, 0, i);
            ASSERT_EQ(static_cast<std::int32_t>(i), t->Append(row.data()));
        }
        t->DeleteRow(7);
        ASSERT_EQ(0, db.Save());
    }
    tcQVDB db(file, "pw");
    ASSERT_EQ(0, db.Load());
    auto* t = dynamic_cast<tcQVDBTable*>(db.GetTable(db.IndexOfTable("T")));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(static_cast<std::int32_t>(n), t->RecordCount());
    for (std::int32_t r : {0, 1, 2047, 2048, 4999}) EXPECT_EQ(r, value(t, r));
    t->GoTo(7);
    EXPECT_TRUE(t->CurrentRecord->IsDeleted());
    // Adding rows leaves the stored ones where they are: nothing is copied to grow.
    const std::uint8_t* first = t->Data->Slot(0);
    Bytes row(8, 0);
    PutLE(row, 0, 77);
    EXPECT_EQ(7, t->Append(row.data()));  // the deleted row first
    for (std::uint32_t i = 0; i < 3000; ++i) {
        PutLE(row, 0, n + i);
        ASSERT_EQ(static_cast<std::int32_t>(n + i), t->Append(row.data()));
    }
    EXPECT_EQ(first, t->Data->Slot(0));
    EXPECT_EQ(77, value(t, 7));
    EXPECT_EQ(n + 2999, value(t, static_cast<std::int32_t>(n + 2999)));
    t->Clear();
    EXPECT_EQ(0, t->RecordCount());
    EXPECT_EQ(0, t->Append(row.data()));
    EXPECT_EQ(n + 2999, value(t, 0));
}
