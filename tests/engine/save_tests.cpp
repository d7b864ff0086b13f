// Saving keeps the database file as the user set it up: the file a link points to,
// its owner, group and permissions, names of any length the system takes, a folder
// the user may not write, and saves that are killed half way.
#include "EngineTestSupport.h"

#include "platform/core/FileUtils.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kr;
using namespace kr::test;

namespace {

struct stat StatOf(const std::string& name) {
    struct stat st {};
    ::lstat(name.c_str(), &st);
    return st;
}

unsigned ModeOf(const std::string& name) { return StatOf(name).st_mode & 07777; }

// Opens the database, adds `rows` rows to its table "T" and saves: Save's answer.
std::int32_t AddRowsAndSave(const std::string& file, int rows, bool backup = false) {
    tcQVDB db(file, "pw");
    if (db.Load() != 0) return 99;
    tcQVDBTable* t = AddTable(db, "T", 4);
    for (int i = 0; i < rows; ++i) {
        const Bytes row(4, static_cast<std::uint8_t>(i));
        t->Append(row.data());
    }
    db.Backup = backup;
    return db.Save();
}

// The rows of table "T" in the file; -1 when there is no such table.
int RowsIn(const std::string& file) {
    tcQVDB db(file, "pw");
    if (db.Load() != 0) return -1;
    auto* t = dynamic_cast<tcQVDBTable*>(db.GetTable(db.IndexOfTable("T")));
    return t ? t->RecordCount() : -1;
}

// Every regular file below dir.
std::vector<std::string> RegularFilesBelow(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path().string());
    return files;
}

} // namespace

TEST(Save, ALinkStaysALinkAndTheFileItPointsToTakesTheChanges) {
    const std::string dir = FreshDir();
    std::filesystem::create_directory(dir + "data");
    ASSERT_EQ(0, AddRowsAndSave(dir + "data/REAL.KYRDB", 1));
    // A relative link, and a link to that link.
    ASSERT_EQ(0, ::symlink("data/REAL.KYRDB", (dir + "LINK.KYRDB").c_str()));
    ASSERT_EQ(0, ::symlink((dir + "LINK.KYRDB").c_str(), (dir + "LINK2.KYRDB").c_str()));

    EXPECT_EQ(0, AddRowsAndSave(dir + "LINK2.KYRDB", 2));
    EXPECT_TRUE(S_ISLNK(StatOf(dir + "LINK.KYRDB").st_mode));
    EXPECT_TRUE(S_ISLNK(StatOf(dir + "LINK2.KYRDB").st_mode));
    EXPECT_EQ(3, RowsIn(dir + "data/REAL.KYRDB"));
    EXPECT_EQ((std::vector<std::string>{"LINK.KYRDB", "LINK2.KYRDB", "data"}), FilesIn(dir));
    EXPECT_EQ(std::vector<std::string>{"REAL.KYRDB"}, FilesIn(dir + "data"));
}

TEST(Save, TheNewFileHasTheOwnerAndPermissionsOfTheOldBeforeItHoldsData) {
    const std::string dir = FreshDir();
    const std::string file = dir + "OWNED.KYRDB";
    ASSERT_EQ(0, AddRowsAndSave(file, 1));
    // As root (CI) the file belongs to another user, saved by root.
    const bool root = ::geteuid() == 0;
    const uid_t uid = root ? 4321 : ::geteuid();
    const gid_t gid = root ? 4322 : ::getegid();
    if (root) {
        ASSERT_EQ(0, ::chown(file.c_str(), uid, gid));
    }
    // Not the mode the new file is created with, so that taking it over shows.
    ASSERT_EQ(0, ::chmod(file.c_str(), 0640));

    tcQVDB db(file, "pw");
    ASSERT_EQ(0, db.Load());
    AddTable(db, "U", 4);
    std::vector<struct stat> seen;  // the new file, as anyone could see it before data is written
    db.FileSize = 0;                // so that the save calls OnFileChanged once its file is open
    db.OnFileChanged = [&](tcQVDB*) {
        for (const std::string& name : FilesIn(dir))
            if (name != "OWNED.KYRDB") seen.push_back(StatOf(dir + name));
    };
    db.Backup = true;
    ASSERT_EQ(0, db.Save());
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(0640u, seen[0].st_mode & 07777);
    EXPECT_EQ(uid, seen[0].st_uid);
    EXPECT_EQ(gid, seen[0].st_gid);
    // The file, read-only while open, and its backup copy (writable) stay the user's.
    const std::vector<std::string> names = FilesIn(dir);
    ASSERT_EQ(2u, names.size());
    for (const auto& [name, mode] : {std::pair{names[0], 0440u}, std::pair{names[1], 0640u}}) {
        const struct stat after = StatOf(dir + name);
        EXPECT_EQ(uid, after.st_uid) << name;
        EXPECT_EQ(gid, after.st_gid) << name;
        EXPECT_EQ(mode, after.st_mode & 07777) << name;
    }
}

TEST(Save, OpenAndCloseGiveBackExactlyThePermissionsTheFileHad) {
    struct Case { const char* name; unsigned mode; bool folder; };
    for (const Case& c : {Case{"SHARED.KYRDB", 0660, false}, Case{"ODD.KYRDB", 0604, false},
                          Case{"FOLDER", 02775, true}}) {
        const std::string name = FreshDir() + c.name;
        if (c.folder)
            std::filesystem::create_directory(name);
        else
            ASSERT_EQ(0, AddRowsAndSave(name, 1));
        ASSERT_EQ(0, ::chmod(name.c_str(), c.mode));
        const unsigned whileOpen = c.folder ? c.mode : c.mode & ~0222u;
        {
            tcQVDB db(name, "pw");
            db.Load();
            EXPECT_EQ(whileOpen, ModeOf(name)) << c.name;
            AddTable(db, "U", 4);
            db.Save();
            EXPECT_EQ(whileOpen, ModeOf(name)) << c.name;
        }
        EXPECT_EQ(c.mode, ModeOf(name)) << c.name;
    }
}

TEST(Save, NamesOfAnyLengthTheSystemTakesAreUsedWhole) {
    const std::string base = FreshDir();
    // A name of `total` bytes whose file name is `leaf` bytes, in folders of at
    // most 200 bytes each.
    const auto nameOf = [&](std::size_t total, std::size_t leaf) {
        std::string name = base;
        while (total - name.size() > leaf + 1) {
            const std::size_t folder = std::min<std::size_t>(200, total - name.size() - leaf - 1);
            name += std::string(folder, 'd') + "/";
        }
        std::filesystem::create_directories(name);
        return name + std::string(total - name.size(), 'n');
    };
    struct Case { std::size_t total, leaf; bool taken; };
    for (const Case& c : {Case{250, 7, true}, Case{base.size() + 250, 250, true}, Case{300, 80, true},
                          Case{base.size() + 300, 300, false}}) {
        const std::string name = nameOf(c.total, c.leaf);
        ASSERT_EQ(c.total, name.size());
        const std::string label = std::to_string(c.total) + "/" + std::to_string(c.leaf);
        if (!c.taken) {
            // Longer than a file name may be: refused, and nothing written elsewhere.
            EXPECT_EQ(tcQVDB::kSaveFailed, AddRowsAndSave(name, 1)) << label;
            EXPECT_EQ(std::vector<std::string>{}, RegularFilesBelow(base)) << label;
            continue;
        }
        EXPECT_EQ(0, AddRowsAndSave(name, 1)) << label;
        EXPECT_EQ(0, AddRowsAndSave(name, 1, true)) << label;
        EXPECT_EQ(2, RowsIn(name)) << label;
        // Only the file and, where its name fits, its backup copy by its whole name.
        for (const std::string& file : RegularFilesBelow(base)) {
            const bool backup = file.size() == name.size() + 20 && file.compare(0, name.size() + 1, name + "_") == 0 &&
                                file.compare(file.size() - 4, 4, ".BAK") == 0;
            EXPECT_TRUE(file == name || backup) << label << ": " << file;
        }
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
    }
}

TEST(Save, AWritableFileInAFolderTheUserCannotWriteIsWrittenInPlace) {
    // As root (CI) the saves run as an unprivileged user in a child process.
    const bool root = ::geteuid() == 0;
    const std::string dir = FreshDir() + "locked/";
    std::filesystem::create_directory(dir);
    const std::string writable = dir + "W.KYRDB";
    const std::string other = dir + "R.KYRDB";  // root's: the user may read it, not write it
    ASSERT_EQ(0, AddRowsAndSave(writable, 1));
    ASSERT_EQ(0, AddRowsAndSave(other, 1));
    if (root) {
        ASSERT_EQ(0, ::chown(writable.c_str(), kNobody, kNobody));
    }
    const ino_t inode = StatOf(writable).st_ino;
    const Bytes otherBytes = ReadFileBytes(other);
    ASSERT_EQ(0, ::chmod(dir.c_str(), 0555));

    EXPECT_EQ(0, RunInChild([&] { return AddRowsAndSave(writable, 2) == 0 ? 0 : 1; }, true));
    if (root) {
        EXPECT_EQ(0, RunInChild(
                         [&] {
                             tcQVDB db(other, "pw");
                             if (db.Load() != 0) return 2;
                             AddTable(db, "U", 4);
                             return db.Save() == tcQVDB::kSaveFailed && db.Modified ? 0 : 1;
                         },
                         true));
    }
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(3, RowsIn(writable));
    EXPECT_EQ(inode, StatOf(writable).st_ino);
    if (root) {
        EXPECT_EQ(kNobody, StatOf(writable).st_uid);
    }
    EXPECT_EQ(otherBytes, ReadFileBytes(other));
    EXPECT_EQ((std::vector<std::string>{"R.KYRDB", "W.KYRDB"}), FilesIn(dir));
}

TEST(Save, AFileWhoseGroupTheUserCannotGiveIsWrittenInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file a group its user is not in";
    // The user may write the folder, but a new file could not get the file's
    // group (root's): it is written where it stands and keeps its group.
    const std::string dir = FreshDir() + "open/";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(0, ::chmod(dir.c_str(), 0777));
    const std::string file = dir + "G.KYRDB";
    ASSERT_EQ(0, AddRowsAndSave(file, 1));
    ASSERT_EQ(0, ::chown(file.c_str(), kNobody, 0));
    ASSERT_EQ(0, ::chmod(file.c_str(), 0640));
    const ino_t inode = StatOf(file).st_ino;
    EXPECT_EQ(0, RunInChild([&] { return AddRowsAndSave(file, 2) == 0 ? 0 : 1; }, true));
    EXPECT_EQ(3, RowsIn(file));
    const struct stat after = StatOf(file);
    EXPECT_EQ(inode, after.st_ino);
    EXPECT_EQ(kNobody, after.st_uid);
    EXPECT_EQ(0u, after.st_gid);
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ(std::vector<std::string>{"G.KYRDB"}, FilesIn(dir));
}

TEST(Save, KilledSavesLeaveOnePrivateFileThatTheNextSaveReplaces) {
    const std::string dir = FreshDir();
    const std::string file = dir + "K.KYRDB";
    ASSERT_EQ(0, AddRowsAndSave(file, 1));
    ASSERT_EQ(0, ::chmod(file.c_str(), 0600));
    const Bytes before = ReadFileBytes(file);
    for (int kill = 0; kill < 2; ++kill) {
        EXPECT_EQ(128 + SIGKILL, RunInChild([&] {
                      tcQVDB db(file, "pw");
                      if (db.Load() != 0) return 1;
                      AddTable(db, "U", 4);
                      db.FileSize = 0;  // so that the save calls OnFileChanged once its file is open
                      db.OnFileChanged = [](tcQVDB*) { ::raise(SIGKILL); };
                      db.Save();
                      return 2;
                  }));
    }
    EXPECT_EQ(before, ReadFileBytes(file));
    const std::vector<std::string> names = FilesIn(dir);
    ASSERT_EQ(2u, names.size());
    const std::string left = names[0] == "K.KYRDB" ? names[1] : names[0];
    EXPECT_EQ(0600u, ModeOf(dir + left));
    EXPECT_EQ(0, AddRowsAndSave(file, 1));
    EXPECT_EQ(std::vector<std::string>{"K.KYRDB"}, FilesIn(dir));
    EXPECT_EQ(2, RowsIn(file));
}
