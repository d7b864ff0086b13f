// A writable database in a folder the user may not write is saved in place. That
// save guards the old content itself: a failed write puts it back, and a crash
// leaves the old file, the new one, or one refused as damaged, never a file that
// loads with other rows than were saved.
#include "EngineTestSupport.h"

#include "platform/core/LittleEndian.h"
#include "platform/core/OverwriteFile.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kr;
using namespace kr::test;

namespace {

constexpr std::int32_t kRecordSize = 8;

// Row i of table "T" as the save numbered `save` writes it.
Bytes RowOf(std::uint32_t i, std::uint32_t save) {
    Bytes row(kRecordSize);
    PutLE32(row.data(), i);
    PutLE32(row.data() + 4, save);
    return row;
}

std::vector<Bytes> RowsOf(std::uint32_t count, std::uint32_t save) {
    std::vector<Bytes> rows;
    for (std::uint32_t i = 0; i < count; ++i) rows.push_back(RowOf(i, save));
    return rows;
}

// The rows of table "T" as they load, or the code that Load answered.
struct Loaded {
    std::int32_t rc = 0;
    std::vector<Bytes> rows;
};

Loaded LoadRows(const std::string& file) {
    tcQVDB db(file, "pw");
    db.ReadOnly = true;  // a look beside the database that has it open
    Loaded out{db.Load(), {}};
    auto* t = out.rc == 0 ? dynamic_cast<tcQVDBTable*>(db.GetTable(db.IndexOfTable("T"))) : nullptr;
    for (std::int32_t r = 0; t && r < t->RecordCount(); ++r) {
        Bytes row(kRecordSize);
        t->GoTo(r);
        t->GetRecord(row.data());
        out.rows.push_back(row);
    }
    return out;
}

// Gives table "T" exactly these rows and saves.
std::int32_t SaveRows(tcQVDB& db, const std::vector<Bytes>& rows) {
    tcQVDBTable* t = AddTable(db, "T", kRecordSize);
    t->Clear();
    for (const Bytes& row : rows) t->Append(row.data());
    return db.Save();
}

// A database the user may write, in a folder the user may not: as root (CI) the
// file is given to the unprivileged user that the saves run as.
struct LockedDatabase {
    std::string dir = FreshDir() + "locked/";
    std::string file = dir + "W.KYRDB";
    Bytes oldBytes;

    explicit LockedDatabase(std::uint32_t rows) {
        std::filesystem::create_directory(dir);
        tcQVDB db(file, "pw");
        EXPECT_EQ(0, db.Load());
        EXPECT_EQ(0, SaveRows(db, RowsOf(rows, 1)));
        if (::geteuid() == 0) {
            EXPECT_EQ(0, ::chown(file.c_str(), kNobody, kNobody));
        }
        oldBytes = ReadFileBytes(file);
        ::chmod(dir.c_str(), 0555);
    }
    ~LockedDatabase() { ::chmod(dir.c_str(), 0755); }
    void PutOldBack() const { WriteFileBytes(file, oldBytes); }
};

// What a write limit lets through: writes at and behind file offset `failFrom`
// fail, and so does every write once `failAfter` bytes in all have been written.
// With `killAfter`, the save is killed once that many bytes in all are written.
struct Faults {
    std::int64_t failFrom = LLONG_MAX;
    std::size_t failAfter = SIZE_MAX;
    std::size_t killAfter = SIZE_MAX;
};

void InstallFaults(const Faults& f) {
    struct State {
        Faults f;
        std::size_t written = 0;
        bool killNext = false;
    };
    auto state = std::make_shared<State>(State{f});
    SetOverwriteWriteLimitForTests([state](std::int64_t at, std::size_t n) {
        State& s = *state;
        if (s.killNext) ::raise(SIGKILL);
        std::size_t allowed = at >= s.f.failFrom ? 0 : std::min<std::size_t>(n, static_cast<std::size_t>(s.f.failFrom - at));
        allowed = std::min(allowed, s.f.failAfter - std::min(s.f.failAfter, s.written));
        if (s.written + allowed >= s.f.killAfter) {
            // The bytes up to the kill reach the disk, and the process ends as soon
            // as it goes on (a write cut short fails, and nothing is written after it).
            allowed = s.f.killAfter - s.written;
            s.killNext = true;
        }
        s.written += allowed;
        return allowed;
    });
}

// The size of the file that holds `rows` rows of table "T".
std::size_t SizeOfFileWith(std::uint32_t rows) {
    const std::string file = FreshDir() + "SIZE.KYRDB";
    tcQVDB db(file, "pw");
    db.Load();
    SaveRows(db, RowsOf(rows, 2));
    return ReadFileBytes(file).size();
}

// In a child process as the unprivileged user: loads the database, gives it
// `rows` rows of save 2 and saves it with the faults installed. Answers the
// child's exit: Save's answer + 100 (so 0 is never a success by accident), or
// 128 + SIGKILL when the faults killed it.
int SaveInChild(const std::string& file, std::uint32_t rows, const Faults& faults) {
    return RunInChild(
        [&] {
            tcQVDB db(file, "pw");
            if (db.Load() != 0) return 1;
            InstallFaults(faults);
            return 100 + SaveRows(db, RowsOf(rows, 2));
        },
        true);
}

} // namespace

TEST(SaveInPlace, AFailedWriteLeavesTheOldBytesAndTheChangesOpen) {
    LockedDatabase db(60);
    struct Case {
        const char* what;
        Faults faults;
    };
    const Case cases[] = {
        {"writes fail from byte 1500 on", {.failFrom = 1500}},
        {"writes fail inside the magic", {.failFrom = 2}},
    };
    for (const Case& c : cases) {
        db.PutOldBack();
        // The save fails and keeps the changes; with the disk sound again, the
        // next save of the same database writes them.
        EXPECT_EQ(0, RunInChild(
                         [&] {
                             tcQVDB open(db.file, "pw");
                             if (open.Load() != 0) return 1;
                             InstallFaults(c.faults);
                             if (SaveRows(open, RowsOf(150, 2)) != tcQVDB::kSaveFailed || !open.Modified) return 2;
                             if (open.FileDamaged()) return 3;
                             if (ReadFileBytes(db.file) != db.oldBytes) return 4;
                             SetOverwriteWriteLimitForTests(nullptr);
                             return open.Save() == 0 ? 0 : 5;
                         },
                         true))
            << c.what;
        const Loaded after = LoadRows(db.file);
        EXPECT_EQ(0, after.rc) << c.what;
        EXPECT_EQ(RowsOf(150, 2), after.rows) << c.what;
    }
}

TEST(SaveInPlace, AWriteThatCannotPutTheOldBytesBackSaysTheFileIsDamaged) {
    LockedDatabase db(60);
    EXPECT_EQ(0, RunInChild(
                     [&] {
                         tcQVDB open(db.file, "pw");
                         if (open.Load() != 0) return 1;
                         // Every write fails once 3000 bytes are written, those that
                         // would put the old content back as well.
                         InstallFaults({.failAfter = 3000});
                         if (SaveRows(open, RowsOf(150, 2)) != tcQVDB::kSaveDamagedFile || !open.Modified) return 2;
                         if (!open.FileDamaged() || LoadRows(db.file).rc != tcQVDB::kDamagedFile) return 3;
                         // A later save that fails and puts back what it found puts back
                         // the damaged file: it says so again.
                         InstallFaults({.failFrom = 1500});
                         if (open.Save() != tcQVDB::kSaveDamagedFile || LoadRows(db.file).rc != tcQVDB::kDamagedFile)
                             return 4;
                         // The changes are whole in memory: a save that goes through mends the file.
                         SetOverwriteWriteLimitForTests(nullptr);
                         return open.Save() == 0 && !open.FileDamaged() ? 0 : 5;
                     },
                     true));
    const Loaded after = LoadRows(db.file);
    EXPECT_EQ(0, after.rc);
    EXPECT_EQ(RowsOf(150, 2), after.rows);
}

TEST(SaveInPlace, AKilledSaveLeavesTheOldFileTheNewOneOrOneRefusedAsDamaged) {
    struct Case {
        const char* what;
        std::uint32_t oldRows, newRows;
        std::int64_t failFrom;  // the kills then fall on the putting back as well
    };
    const Case cases[] = {
        {"growing", 60, 150, LLONG_MAX},
        {"shrinking", 150, 40, LLONG_MAX},
        {"putting back after a failed write", 60, 150, 2500},
    };
    for (const Case& c : cases) {
        LockedDatabase db(c.oldRows);
        // The bytes the save writes in all: the magic zeroed, the rest, the magic;
        // after a failed write, as much again to put the old content back.
        const std::size_t span = c.failFrom == LLONG_MAX ? SizeOfFileWith(c.newRows) + 4
                                                         : 2 * static_cast<std::size_t>(c.failFrom) + 4;
        // Kills inside the magic and around the end, and at points spread between.
        std::vector<std::size_t> kills;
        for (std::size_t k = 0; k <= 5; ++k) kills.push_back(k);
        for (std::size_t k = 1; k < 24; ++k) kills.push_back(5 + k * (span - 10) / 24);
        for (std::size_t k = span - 5; k <= span + 1; ++k) kills.push_back(k);
        int olds = 0, news = 0, damaged = 0;
        for (const std::size_t kill : kills) {
            db.PutOldBack();
            const int exit = SaveInChild(db.file, c.newRows, {.failFrom = c.failFrom, .killAfter = kill});
            // Killed, or (a kill falling inside a write fails it) the save gave up.
            ASSERT_TRUE(exit == 128 + SIGKILL || (exit >= 100 + tcQVDB::kSaveDamagedFile && exit <= 100))
                << c.what << ", kill after " << kill << ": " << exit;
            const Loaded after = LoadRows(db.file);
            const bool isOld = after.rc == 0 && after.rows == RowsOf(c.oldRows, 1);
            const bool isNew = after.rc == 0 && after.rows == RowsOf(c.newRows, 2);
            EXPECT_TRUE(isOld || isNew || after.rc == tcQVDB::kDamagedFile)
                << c.what << ", kill after " << kill << ": loads with " << after.rows.size() << " rows, code " << after.rc;
            olds += isOld;
            news += isNew;
            damaged += after.rc == tcQVDB::kDamagedFile;
        }
        // The kills fell before, inside and after the write.
        EXPECT_GT(olds, 0) << c.what;
        EXPECT_GT(damaged, 0) << c.what;
        if (c.failFrom == LLONG_MAX) {
            EXPECT_GT(news, 0) << c.what;
        }
    }
}
