// Saving keeps the database file as the user set it up: the file a link points to,
// its owner, group and permissions, names of any length the system takes, a folder
// the user may not write, and saves that are killed half way.
#include "EngineTestSupport.h"

#include "platform/core/FileUtils.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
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
    db.ReadOnly = true;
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
    // 4083 to 4095 bytes (the longest path there is) leave no room for a longer
    // name beside the file's: it is still replaced, not written in place.
    for (const Case& c : {Case{250, 7, true}, Case{base.size() + 250, 250, true}, Case{300, 80, true},
                          Case{4083, 100, true}, Case{4095, 100, true}, Case{base.size() + 300, 300, false}}) {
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
        const ino_t first = StatOf(name).st_ino;
        EXPECT_EQ(0, AddRowsAndSave(name, 1, true)) << label;
        EXPECT_NE(first, StatOf(name).st_ino) << label;
        EXPECT_EQ(2, RowsIn(name)) << label;
        // Only the file and its backup copy beside it, named after it and shortened
        // where the whole name and the time stamp would not fit a name.
        int backups = 0;
        const std::string folder = ExtractFilePath(name), leaf = ExtractFileName(name);
        for (const std::string& file : RegularFilesBelow(base)) {
            const std::string copy = ExtractFileName(file);
            const std::size_t head = copy.size() - std::min<std::size_t>(copy.size(), 20);
            const bool backup = ExtractFilePath(file) == folder && copy.size() == std::min<std::size_t>(leaf.size() + 20, 255) &&
                                copy.compare(0, head, leaf, 0, head) == 0 && copy.compare(head, 1, "_") == 0 &&
                                copy.compare(copy.size() - 4, 4, ".BAK") == 0;
            backups += backup;
            EXPECT_TRUE(file == name || backup) << label << ": " << file;
        }
        EXPECT_EQ(1, backups) << label;
        std::filesystem::remove_all(base);
        std::filesystem::create_directories(base);
    }
}

TEST(Save, OneProcessWritesADatabaseAndHoldsItAcrossItsSaves) {
    const std::string dir = FreshDir();
    const std::string file = dir + "TWO.KYRDB";
    const std::string link = dir + "LINK.KYRDB", hard = dir + "HARD.KYRDB";
    ASSERT_EQ(0, AddRowsAndSave(file, 1));
    ASSERT_EQ(0, ::symlink("TWO.KYRDB", link.c_str()));
    // A stops inside its save, with its new file written and not yet renamed, and
    // again once the save is done, each time until told to go on.
    int paused[2], resume[2];
    ASSERT_EQ(0, ::pipe(paused));
    ASSERT_EQ(0, ::pipe(resume));
    const pid_t a = ::fork();
    if (a == 0) {
        ::close(paused[0]);
        ::close(resume[1]);
        const auto pause = [&] {
            char c = 0;
            if (::write(paused[1], "p", 1) != 1 || ::read(resume[0], &c, 1) != 1) ::_exit(3);
        };
        tcQVDB db(file, "pw");
        if (db.Load() != 0) ::_exit(2);
        tcQVDBTable* t = AddTable(db, "T", 4);
        for (int i = 0; i < 2; ++i) t->Append(Bytes(4, 1).data());
        db.FileSize = 0;  // so that the save calls OnFileChanged once its file is open
        db.OnFileChanged = [&](tcQVDB*) { pause(); };
        if (db.Save() != 0 || db.Modified) ::_exit(1);
        pause();
        ::_exit(0);
    }
    ::close(paused[1]);
    ::close(resume[0]);
    const auto openedElsewhere = [&](const std::string& name) {
        return RunInChild([&] {
            tcQVDB db(name, "pw");
            return db.Load() == tcQVDB::kInUse ? 0 : 1;
        });
    };
    char c = 0;
    ASSERT_EQ(1, ::read(paused[0], &c, 1));  // A is inside its save
    ASSERT_EQ(0, ::link(file.c_str(), hard.c_str()));
    // Another process opens nothing, by any name of the file.
    for (const std::string& name : {file, link, hard}) EXPECT_EQ(0, openedElsewhere(name)) << name;
    EXPECT_EQ(0, RunInChild([&] { return AddRowsAndSave(file, 5) == tcQVDB::kOk ? 1 : 0; }));
    EXPECT_EQ(1, ::write(resume[1], "g", 1));
    ASSERT_EQ(1, ::read(paused[0], &c, 1));  // A's save is done: its new file is the database
    EXPECT_EQ(0, openedElsewhere(file));
    EXPECT_EQ(0, openedElsewhere(link));
    EXPECT_EQ(1, ::write(resume[1], "g", 1));
    int status = 0;
    ASSERT_EQ(a, ::waitpid(a, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(paused[0]);
    ::close(resume[1]);
    // A's whole file; and with A ended, the file is free again.
    EXPECT_EQ(3, RowsIn(file));
    EXPECT_EQ(0, AddRowsAndSave(file, 1));
    EXPECT_EQ(4, RowsIn(link));
    EXPECT_EQ((std::vector<std::string>{"HARD.KYRDB", "LINK.KYRDB", "TWO.KYRDB"}), FilesIn(dir));
}

TEST(Save, ALeftoverOfAnotherUserInASharedFolderIsSteppedAround) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    const std::string dir = FreshDir() + "shared/";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(0, ::chmod(dir.c_str(), 01777));
    const std::string file = dir + "S.KYRDB";
    ASSERT_EQ(0, AddRowsAndSave(file, 1));
    // A save of user 4321, killed part way, leaves its temporary file behind.
    const TUser other{4321, 4321, {}};
    ASSERT_EQ(0, ::chown(file.c_str(), other.uid, other.gid));
    EXPECT_EQ(128 + SIGKILL, RunAsUser(other, [&] {
                  tcQVDB db(file, "pw");
                  if (db.Load() != 0) return 1;
                  AddTable(db, "U", 4);
                  db.FileSize = 0;
                  db.OnFileChanged = [](tcQVDB*) { ::raise(SIGKILL); };
                  db.Save();
                  return 2;
              }));
    std::vector<std::string> names = FilesIn(dir);
    ASSERT_EQ(2u, names.size());
    const std::string left = dir + (names[0] == "S.KYRDB" ? names[1] : names[0]);
    EXPECT_EQ(other.uid, StatOf(left).st_uid);

    // The file is now nobody's; nobody may not remove the leftover, and saves all the same.
    ASSERT_EQ(0, ::chown(file.c_str(), kNobody, kNobody));
    EXPECT_EQ(0, RunInChild([&] { return AddRowsAndSave(file, 1) == 0 ? 0 : 1; }, true));
    EXPECT_EQ(2, RowsIn(file));
    EXPECT_EQ(kNobody, StatOf(file).st_uid);
    EXPECT_EQ(names, FilesIn(dir));
    // A save that may remove it does.
    EXPECT_EQ(0, AddRowsAndSave(file, 1));
    EXPECT_EQ(std::vector<std::string>{"S.KYRDB"}, FilesIn(dir));
}

namespace {

// A POSIX ACL as the system keeps it in system.posix_acl_access.
struct AclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};
Bytes AclValue(const std::vector<AclEntry>& entries) {
    Bytes v(4 + 8 * entries.size());
    PutLE(v, 0, 2);  // version
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PutLE(v, 4 + 8 * i, entries[i].tag | (std::uint32_t{entries[i].perm} << 16));
        PutLE(v, 8 + 8 * i, entries[i].id);
    }
    return v;
}
constexpr std::uint16_t kUserObj = 1, kUser = 2, kGroupObj = 4, kMask = 0x10, kOther = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

// Every extended attribute of a file, by name.
std::map<std::string, Bytes> AttributesOf(const std::string& file) {
    std::map<std::string, Bytes> all;
    char names[4096];
    const ssize_t n = ::listxattr(file.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        Bytes value(4096);
        const ssize_t size = ::getxattr(file.c_str(), names + at, value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        all[names + at] = value;
    }
    return all;
}

} // namespace

TEST(Save, TheNewFileKeepsTheACLAndExtendedAttributesOfTheOld) {
    const std::string dir = FreshDir();
    const std::string file = dir + "ACL.KYRDB";
    ASSERT_EQ(0, AddRowsAndSave(file, 1));
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(0, ::chown(file.c_str(), 0, 4321));
    }
    // User 1234 may read and write it, its group nothing: shown as 0660.
    const Bytes acl = AclValue({{kUserObj, 6, kNoId}, {kUser, 6, 1234}, {kGroupObj, 0, kNoId}, {kMask, 6, kNoId},
                                {kOther, 0, kNoId}});
    if (::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 && errno == ENOTSUP)
        GTEST_SKIP() << "the file system keeps no ACLs";
    ASSERT_EQ(0660u, ModeOf(file));
    ASSERT_EQ(0, ::setxattr(file.c_str(), "user.x", "kept", 4, 0));
    const auto before = AttributesOf(file);
    ASSERT_EQ(2u, before.size());
    const ino_t inode = StatOf(file).st_ino;

    EXPECT_EQ(0, AddRowsAndSave(file, 2, true));
    EXPECT_NE(inode, StatOf(file).st_ino);  // replaced, not written in place
    EXPECT_EQ(before, AttributesOf(file));
    EXPECT_EQ(0660u, ModeOf(file));
    EXPECT_EQ(3, RowsIn(file));
    const std::vector<std::string> names = FilesIn(dir);
    ASSERT_EQ(2u, names.size());
    const std::string backup = dir + names[1];  // the file's name with the stamp behind it
    EXPECT_EQ(before.at("user.x"), AttributesOf(backup)["user.x"]);
    if (root) {
        // The file and its backup: user 1234 may read them, the file's group may not.
        for (const std::string& name : {file, backup}) {
            const auto opens = [&] {
                const int fd = ::open(name.c_str(), O_RDONLY);
                if (fd >= 0) ::close(fd);
                return fd >= 0 ? 0 : 1;
            };
            EXPECT_EQ(0, RunAsUser({1234, 1234, {}}, opens)) << name;
            EXPECT_EQ(1, RunAsUser({kNobody, 4321, {}}, opens)) << name;
        }
    }
}

TEST(Save, AnAttributeTheUserCannotGiveKeepsTheFileWhereItStands) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file an attribute its user cannot set";
    // The user's own file in a folder the user may write, with an attribute that
    // only root may set: a new file could not have it, so the file is written in place.
    const std::string dir = FreshDir() + "open/";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(0, ::chmod(dir.c_str(), 0777));
    const std::string file = dir + "L.KYRDB";
    ASSERT_EQ(0, AddRowsAndSave(file, 1));
    ASSERT_EQ(0, ::chown(file.c_str(), kNobody, kNobody));
    if (::setxattr(file.c_str(), "security.keyroll", "label", 5, 0) != 0) GTEST_SKIP() << "no security attributes here";
    const auto before = AttributesOf(file);
    const ino_t inode = StatOf(file).st_ino;
    EXPECT_EQ(0, RunInChild([&] { return AddRowsAndSave(file, 2) == 0 ? 0 : 1; }, true));
    EXPECT_EQ(3, RowsIn(file));
    EXPECT_EQ(inode, StatOf(file).st_ino);
    EXPECT_EQ(before, AttributesOf(file));
    EXPECT_EQ(std::vector<std::string>{"L.KYRDB"}, FilesIn(dir));
}

TEST(Save, AFileTheUserMayReadButNotWriteIsNeverReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    // A folder the group may write, and a file of another member that the group may only read.
    const std::string dir = FreshDir() + "group/";
    std::filesystem::create_directory(dir);
    ASSERT_EQ(0, ::chown(dir.c_str(), 0, 4321));
    ASSERT_EQ(0, ::chmod(dir.c_str(), 0775));
    const std::string file = dir + "F.KYRDB";
    ASSERT_EQ(0, AddRowsAndSave(file, 1));
    ASSERT_EQ(0, ::chown(file.c_str(), 1234, 4321));
    ASSERT_EQ(0, ::chmod(file.c_str(), 0640));
    const Bytes bytes = ReadFileBytes(file);
    const ino_t inode = StatOf(file).st_ino;

    EXPECT_EQ(0, RunAsUser({kNobody, kNobody, {4321}}, [&] {
                  tcQVDB db(file, "pw");
                  if (db.Load() != 0) return 2;
                  AddTable(db, "U", 4);
                  db.Backup = true;
                  return db.Save() == tcQVDB::kSaveFailed && db.Modified ? 0 : 1;
              }));
    EXPECT_EQ(bytes, ReadFileBytes(file));
    const struct stat after = StatOf(file);
    EXPECT_EQ(inode, after.st_ino);
    EXPECT_EQ(1234u, after.st_uid);
    EXPECT_EQ(0640u, after.st_mode & 07777);
    EXPECT_EQ(std::vector<std::string>{"F.KYRDB"}, FilesIn(dir));
}

TEST(Save, CopiesKilledPartWayLeaveNothingBehindTheNextSave) {
    const std::string dir = FreshDir();
    const std::string file = dir + "B.KYRDB";
    ASSERT_EQ(0, AddRowsAndSave(file, 1));
    // Backup copies that may grow to 1000 bytes only: killed in the middle.
    for (const char* stamp : {"_20240101_000000.BAK", "_20240101_000001.BAK"}) {
        EXPECT_EQ(128 + SIGXFSZ, RunInChild([&] {
                      const rlimit noCore{0, 0}, small{1000, 1000};
                      ::setrlimit(RLIMIT_CORE, &noCore);
                      ::setrlimit(RLIMIT_FSIZE, &small);
                      std::signal(SIGXFSZ, SIG_DFL);  // killed at the limit, not refused
                      tQVFileStream stream(file);
                      return stream.CopyTo(file + stamp) == 0 ? 0 : 1;
                  }));
    }
    EXPECT_LE(2u, FilesIn(dir).size());
    // The next save removes them, backup or not.
    EXPECT_EQ(0, AddRowsAndSave(file, 1));
    EXPECT_EQ(std::vector<std::string>{"B.KYRDB"}, FilesIn(dir));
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
    ASSERT_EQ(0, ::chmod(other.c_str(), 0644));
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
