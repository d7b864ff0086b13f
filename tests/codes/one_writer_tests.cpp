// One database, one writer: windows are processes of their own here (forked, each
// with its own codes database), another program is the test itself, and another
// user is a child that dropped to that uid.
#include "codes/uKRLDatabase.h"
#include "platform/core/FileUtils.h"
#include "tests/ChildProcess.h"
#include "tests/TempFolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <unistd.h>

using namespace kr;
namespace fs = std::filesystem;

namespace {

using tFailure = tcKRLDatabase::tFailure;

std::string FreshFolder() {
    static int n = 0;
    const fs::path dir = fs::temp_directory_path() /
                         ("krwriter_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms(0755));
    test::RemoveAtExit(dir);
    return dir.string() + "/";
}

std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned ModeOf(const std::string& file) {
    struct stat st {};
    ::lstat(file.c_str(), &st);
    return st.st_mode & 07777;
}

void Add(tcKRLDatabase& db, const std::string& name) {
    db.CodeID = 0;
    db.CodeName = name;
    db.CodeText.SetText("text of " + name);
    db.WriteCode(-1);
}

void MakeDatabase(const std::string& file, const std::vector<std::string>& names) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, "pw"));
    for (const std::string& n : names) Add(db, n);
    ASSERT_TRUE(db.CloseDatabase());
}

// The entry names in the file, read as a reader would (no claim); "?" when it does not open.
std::vector<std::string> NamesIn(const std::string& file) {
    tcKRLDatabase db;
    db.OpenReadOnly = true;
    if (!db.OpenDatabase(file, "pw")) return {"?"};
    std::vector<std::string> names;
    for (std::int32_t r = 0; r < db.GetCodeCount(); ++r)
        if (db.ReadCode(r)) names.push_back(db.CodeName);
    std::sort(names.begin(), names.end());
    db.DiscardDatabase();
    return names;
}

// A window in a process of its own: its steps run one at a time, each when the test
// calls Step, which answers what the step answered (0 to 255).
class Window {
public:
    explicit Window(std::vector<std::function<int(tcKRLDatabase&)>> steps, bool asNobody = false) {
        int go[2], answer[2];
        if (::pipe(go) != 0 || ::pipe(answer) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go[1]);
            ::close(answer[0]);
            if (asNobody && !test::DropToNobody()) ::_exit(1);
            tcKRLDatabase db;
            for (auto& step : steps) {
                char c = 0;
                if (::read(go[0], &c, 1) != 1) ::_exit(2);
                const auto r = static_cast<unsigned char>(step(db));
                if (::write(answer[1], &r, 1) != 1) ::_exit(3);
            }
            db.DiscardDatabase();
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(answer[1]);
        go_ = go[1];
        answer_ = answer[0];
    }
    ~Window() {
        ::close(go_);
        ::close(answer_);
        int status = 0;
        if (pid_ > 0) ::waitpid(pid_, &status, 0);
    }
    int Step() {
        Go();
        return Answer();
    }
    // A step in two halves, so that steps of two windows run at the same time.
    void Go() { goSent_ = ::write(go_, "g", 1) == 1; }
    int Answer() {
        unsigned char r = 255;
        if (!goSent_ || ::read(answer_, &r, 1) != 1) return -1;
        return r;
    }

private:
    pid_t pid_ = -1;
    int go_ = -1, answer_ = -1;
    bool goSent_ = false;
};

// Answers of the steps below: what happened, or why not.
constexpr int kDone = 1, kInUse = 2, kRefused = 3, kChangedOnDisk = 4, kUntrusted = 5, kReadOnly = 6;

int Told(const tcKRLDatabase& db) {
    switch (db.LastFailure()) {
    case tFailure::InUse: return kInUse;
    case tFailure::ChangedOnDisk: return kChangedOnDisk;
    case tFailure::UntrustedLink: return kUntrusted;
    default: return kRefused;
    }
}

std::function<int(tcKRLDatabase&)> Open(const std::string& file) {
    return [file](tcKRLDatabase& db) {
        if (!db.OpenDatabase(file, "pw")) return Told(db);
        return db.ReadOnly() ? kReadOnly : kDone;
    };
}

std::function<int(tcKRLDatabase&)> Close(const std::string& added = {}) {
    return [added](tcKRLDatabase& db) {
        if (!added.empty() && !db.GetFileName().empty()) Add(db, added);
        return db.CloseDatabase() ? kDone : Told(db);
    };
}

bool Root() { return ::geteuid() == 0; }

// Makes the database with one entry, and keeps it open.
std::function<int(tcKRLDatabase&)> Create(const std::string& file, const std::string& added) {
    return [file, added](tcKRLDatabase& db) {
        if (!db.CreateDatabase(file, "pw")) return Told(db);
        Add(db, added);
        return kDone;
    };
}

// Lets go of what is open, unsaved, and opens the file.
std::function<int(tcKRLDatabase&)> OpenAfresh(const std::string& file) {
    return [file](tcKRLDatabase& db) {
        db.DiscardDatabase();
        return Open(file)(db);
    };
}

// The user's No: the entries go to a new file, whose name the step writes to `told`.
std::function<int(tcKRLDatabase&)> CloseToNewFile(const std::string& told) {
    return [told](tcKRLDatabase& db) {
        const std::string copy = db.CloseToNewFile();
        std::ofstream(told) << copy;
        return copy.empty() ? Told(db) : kDone;
    };
}

// Another program puts a new database with these entries at the name.
void PutInPlace(const std::string& file, const std::vector<std::string>& names) {
    const std::string newer = ExtractFilePath(file) + ".newer";
    MakeDatabase(newer, names);
    ASSERT_EQ(0, ::rename(newer.c_str(), file.c_str()));
}

// An append-only folder (chattr +a) for the test's time; empty when the file system
// here has none.
struct AppendOnlyFolder {
    std::string dir;
    explicit AppendOnlyFolder(const std::string& folder) {
        fs::create_directory(folder);
        if (Set(folder, true)) dir = folder;
    }
    ~AppendOnlyFolder() {
        if (!dir.empty()) Set(dir, false);
    }
    static bool Set(const std::string& folder, bool on) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0) ::close(fd);
        return done;
    }
};

// A folder that everyone may write to (sticky, 1777), and one of the user's own
// (uid nobody) beside it.
struct SharedAndOwnFolders {
    std::string base = FreshFolder(), shared = base + "shared/", home = base + "home/";
    SharedAndOwnFolders() {
        fs::create_directory(shared);
        fs::create_directory(home);
        EXPECT_EQ(0, ::chmod(shared.c_str(), 01777));
        EXPECT_EQ(0, ::chown(home.c_str(), test::kNobody, test::kNobody));
    }
};

std::vector<std::string> FolderNames(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(OneWriter, ASecondWindowOpensNothingAndNeverUndoesTheFirstOnesEntries) {
    struct Case {
        const char* what;
        bool bChanges;
        bool bClosesFirst;
    };
    for (const Case& c : {Case{"B unchanged, closed after A", false, false}, Case{"B changed, closed after A", true, false},
                          Case{"B unchanged, closed first", false, true}, Case{"B changed, closed first", true, true}}) {
        const std::string file = FreshFolder() + "K.KYRDB";
        MakeDatabase(file, {"old"});
        Window a({Open(file), Close("from A")});
        Window b({Open(file), Close(c.bChanges ? "from B" : "")});
        ASSERT_EQ(kDone, a.Step()) << c.what;
        // The second window is told that the file is open in another one, and opens nothing.
        EXPECT_EQ(kInUse, b.Step()) << c.what;
        if (c.bClosesFirst) EXPECT_EQ(kDone, b.Step()) << c.what;
        EXPECT_EQ(kDone, a.Step()) << c.what;
        if (!c.bClosesFirst) EXPECT_EQ(kDone, b.Step()) << c.what;
        EXPECT_EQ((std::vector<std::string>{"from A", "old"}), NamesIn(file)) << c.what;
    }
}

TEST(OneWriter, AFileOpenedInTwoWindowsKeepsItsModeWhicheverClosesFirst) {
    for (unsigned mode : {0660u, 0664u}) {
        for (bool firstClosesFirst : {true, false}) {
            const std::string file = FreshFolder() + "G.KYRDB";
            MakeDatabase(file, {"x"});
            ASSERT_EQ(0, ::chmod(file.c_str(), mode));
            Window a({Open(file), Close("a")});
            Window b({Open(file), Close()});
            ASSERT_EQ(kDone, a.Step());
            EXPECT_EQ(kInUse, b.Step());
            const std::string label = std::to_string(mode) + (firstClosesFirst ? " first closes first" : " second closes first");
            EXPECT_EQ(mode & ~0222u, ModeOf(file)) << label;  // marked while open
            if (firstClosesFirst) EXPECT_EQ(kDone, a.Step());
            EXPECT_EQ(kDone, b.Step());
            if (!firstClosesFirst) EXPECT_EQ(kDone, a.Step());
            EXPECT_EQ(mode, ModeOf(file)) << label;
        }
    }
}

TEST(ChangedOnDisk, ANewerFileRenamedOverTheNameIsNotReplacedUnasked) {
    enum Answer { kUnchanged, kNo, kYes };
    for (Answer answer : {kUnchanged, kNo, kYes}) {
        const std::string dir = FreshFolder();
        const std::string file = dir + "K.KYRDB";
        MakeDatabase(file, {"old"});
        tcKRLDatabase db;
        ASSERT_TRUE(db.OpenDatabase(file, "pw"));
        // A sync tool puts a newer copy in place, read-only as it came.
        const std::string newer = dir + ".sync-newer";
        MakeDatabase(newer, {"newer", "old"});
        ASSERT_EQ(0, ::chmod(newer.c_str(), 0400));
        ASSERT_EQ(0, ::rename(newer.c_str(), file.c_str()));
        const std::string newerBytes = Bytes(file);
        if (answer == kUnchanged) {
            // Nothing of this window's is lost: nothing is written, and the close succeeds.
            EXPECT_TRUE(db.CloseDatabase());
        } else {
            Add(db, "mine");
            EXPECT_FALSE(db.CloseDatabase());
            EXPECT_EQ(tFailure::ChangedOnDisk, db.LastFailure());
            EXPECT_EQ(file, db.GetFileName());  // still open, nothing lost
            EXPECT_EQ(newerBytes, Bytes(file));
            if (answer == kNo) {
                const std::string copy = db.CloseToNewFile();
                ASSERT_FALSE(copy.empty());
                EXPECT_EQ(dir, ExtractFilePath(copy));
                EXPECT_EQ(".KYRDB", ExtractFileExt(copy));
                EXPECT_EQ(0600u, ModeOf(copy));
                EXPECT_EQ((std::vector<std::string>{"mine", "old"}), NamesIn(copy));
            } else {
                EXPECT_TRUE(db.CloseReplacingChangedFile());
                EXPECT_EQ((std::vector<std::string>{"mine", "old"}), NamesIn(file));
            }
            EXPECT_TRUE(db.GetFileName().empty());
        }
        if (answer != kYes) {
            EXPECT_EQ(newerBytes, Bytes(file)) << answer;
            EXPECT_EQ(0400u, ModeOf(file)) << answer;
        }
    }
}

TEST(ReadOnlyReader, AnotherUsersFileClosedUnchangedIsLeftAsItWas) {
    if (!Root()) GTEST_SKIP() << "needs root to act as another user";
    const std::string file = FreshFolder() + "ROOTS.KYRDB";
    MakeDatabase(file, {"root's"});
    ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
    struct stat before {};
    ASSERT_EQ(0, ::stat(file.c_str(), &before));
    const std::string bytes = Bytes(file);
    {
        // Told at open that it cannot be saved; closed unchanged: success, nothing written.
        Window reader({Open(file), Close()}, true);
        EXPECT_EQ(kReadOnly, reader.Step());
        EXPECT_EQ(kDone, reader.Step());
    }
    {
        Window reader({Open(file), Close("nobody's")}, true);
        EXPECT_EQ(kReadOnly, reader.Step());
        EXPECT_EQ(kRefused, reader.Step());  // a change cannot be saved there: refused as before
    }
    struct stat after {};
    ASSERT_EQ(0, ::stat(file.c_str(), &after));
    EXPECT_EQ(bytes, Bytes(file));
    EXPECT_EQ(0644u, after.st_mode & 07777);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
}

TEST(NewDatabase, IsPrivateWhateverTheUmaskAndAnExistingFileKeepsItsMode) {
    const mode_t old = ::umask(022);
    for (mode_t mask : {022, 002, 000}) {
        ::umask(mask);
        const std::string file = FreshFolder() + "NEW.KYRDB";
        MakeDatabase(file, {});
        EXPECT_EQ(0600u, ModeOf(file)) << std::oct << mask;
        tcKRLDatabase db;
        ASSERT_TRUE(db.OpenDatabase(file, "pw"));
        Add(db, "x");
        ASSERT_TRUE(db.CloseDatabase());
        EXPECT_EQ(0600u, ModeOf(file)) << std::oct << mask;
        // A file the user shared on purpose stays shared.
        ASSERT_EQ(0, ::chmod(file.c_str(), 0640));
        ASSERT_TRUE(db.OpenDatabase(file, "pw"));
        Add(db, "y");
        ASSERT_TRUE(db.CloseDatabase());
        EXPECT_EQ(0640u, ModeOf(file)) << std::oct << mask;
    }
    ::umask(old);
}

TEST(Backup, ACopyThatDoesNotFitIsToldAndTheSaveStands) {
    if (!Root()) GTEST_SKIP() << "needs root to mount a small file system";
    const std::string dir = FreshFolder() + "small/";
    fs::create_directory(dir);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        std::string dir;
        ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
    } unmount{dir};
    // The entries that the save adds, and the size of the file they make.
    std::vector<std::string> many;
    for (int i = 0; i < 600; ++i) many.push_back("entry " + std::to_string(i));
    const std::string measure = FreshFolder() + "M.KYRDB";
    MakeDatabase(measure, many);
    const auto newSize = static_cast<unsigned long long>(fs::file_size(measure));

    const std::string file = dir + "K.KYRDB";
    // Fill levels at which the grown file fits beside the old one, but its copy
    // does not fit once the old one is gone.
    for (unsigned long long slack : {8192ull, 16384ull, 24576ull, 32768ull}) {
        MakeDatabase(file, {});
        tcKRLDatabase db;
        db.Backup = true;
        ASSERT_TRUE(db.OpenDatabase(file, "pw"));
        for (const std::string& n : many) Add(db, n);
        struct statvfs vfs {};
        ASSERT_EQ(0, ::statvfs(dir.c_str(), &vfs));
        const unsigned long long free = vfs.f_bavail * vfs.f_frsize;
        const unsigned long long fill = free - newSize - slack;
        const std::string filler = dir + "filler";
        {
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(0, ::posix_fallocate(fd, 0, static_cast<off_t>(fill)));
            ::close(fd);
        }
        EXPECT_TRUE(db.CloseDatabase()) << slack;
        EXPECT_FALSE(db.BackupFailure().empty()) << slack;
        EXPECT_NE(std::string::npos, db.BackupFailure().find("space")) << db.BackupFailure();
        EXPECT_EQ(many.size(), NamesIn(file).size()) << slack;
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_TRUE(e.path().filename() == "K.KYRDB" || e.path().filename() == "filler") << e.path();
        fs::remove(filler);
    }
    // With room for it, the copy is made and nothing is told.
    tcKRLDatabase db;
    db.Backup = true;
    ASSERT_TRUE(db.OpenDatabase(file, "pw"));
    Add(db, "one more");
    EXPECT_TRUE(db.CloseDatabase());
    EXPECT_EQ("", db.BackupFailure());
}

TEST(Links, ALinkThatAnotherUserPlantedInASharedFolderIsNotFollowed) {
    if (!Root()) GTEST_SKIP() << "needs root to act as two users";
    const SharedAndOwnFolders folders;
    const std::string &shared = folders.shared, &home = folders.home;
    // A file of the user's that a planted link points to.
    const std::string profile = home + ".profile";
    std::ofstream(profile) << "export PATH=/usr/bin\n";
    ASSERT_EQ(0, ::chown(profile.c_str(), test::kNobody, test::kNobody));
    const std::string profileBytes = Bytes(profile);
    const std::string file = shared + "K.KYRDB";
    const auto plant = [&](uid_t owner) {
        fs::remove(file);
        ASSERT_EQ(0, ::symlink(profile.c_str(), file.c_str()));
        ASSERT_EQ(0, ::lchown(file.c_str(), owner, owner));
    };

    Window user({Create(file, "mine"), Close(), OpenAfresh(file)}, true);
    ASSERT_EQ(kDone, user.Step());
    // The file is removed while open, and another user puts a link at its name.
    plant(4321);
    EXPECT_EQ(kUntrusted, user.Step());  // the save does not follow it
    EXPECT_EQ(kUntrusted, user.Step());  // nor does an open
    EXPECT_EQ(profileBytes, Bytes(profile));

    // A link of the user's own there is followed as before.
    plant(test::kNobody);
    Window own({[&](tcKRLDatabase& db) { return db.CreateDatabase(file, "pw") ? kDone : Told(db); }, Close()}, true);
    EXPECT_EQ(kDone, own.Step());
    EXPECT_EQ(kDone, own.Step());
    EXPECT_NE(profileBytes, Bytes(profile));
    struct stat st {};
    EXPECT_TRUE(::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

TEST(AppendOnlyFolder, ASaveLeavesNoTemporaryCopyAndWritesTheFileInPlace) {
    if (!Root()) GTEST_SKIP() << "needs root to make a folder append-only";
    const std::string dir = FreshFolder() + "appendonly/";
    fs::create_directory(dir);
    const std::string file = dir + "K.KYRDB";
    MakeDatabase(file, {"old"});
    const AppendOnlyFolder appendOnly(dir);
    if (appendOnly.dir.empty()) GTEST_SKIP() << "the file system here has no append-only folders";
    for (int close = 0; close < 3; ++close) {
        tcKRLDatabase db;
        ASSERT_TRUE(db.OpenDatabase(file, "pw"));
        Add(db, "new " + std::to_string(close));
        EXPECT_TRUE(db.CloseDatabase()) << close;
    }
    EXPECT_EQ(std::vector<std::string>{"K.KYRDB"}, FolderNames(dir));
    EXPECT_EQ((std::vector<std::string>{"new 0", "new 1", "new 2", "old"}), NamesIn(file));
}

TEST(ChangedOnDisk, TwoWindowsSavingBesideOneNameInOneSecondBothKeepTheirFiles) {
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string dir = FreshFolder();
        const std::string file = dir + "K.KYRDB";
        MakeDatabase(file, {"old"});
        // A has the file open when another program puts a new one in its place, which
        // B then opens; another program rewrites it once more, and both close at once.
        Window a({Open(file), Close("from A"), CloseToNewFile(dir + "toldA")});
        ASSERT_EQ(kDone, a.Step());
        PutInPlace(file, {"newer"});
        Window b({Open(file), Close("from B"), CloseToNewFile(dir + "toldB")});
        ASSERT_EQ(kDone, b.Step());
        PutInPlace(file, {"newest"});
        const std::string newest = Bytes(file);
        ASSERT_EQ(kChangedOnDisk, a.Step());
        ASSERT_EQ(kChangedOnDisk, b.Step());
        a.Go();
        b.Go();
        EXPECT_EQ(kDone, a.Answer());
        EXPECT_EQ(kDone, b.Answer());
        // Each window is told the name of its own file, which holds its own entries.
        const std::string toldA = Bytes(dir + "toldA"), toldB = Bytes(dir + "toldB");
        EXPECT_NE(toldA, toldB);
        EXPECT_EQ(dir, ExtractFilePath(toldA));
        EXPECT_EQ(dir, ExtractFilePath(toldB));
        EXPECT_EQ((std::vector<std::string>{"from A", "old"}), NamesIn(toldA));
        EXPECT_EQ((std::vector<std::string>{"from B", "newer"}), NamesIn(toldB));
        EXPECT_EQ(newest, Bytes(file));
    }
}

TEST(AppendOnlyFolder, TheEntriesOfAFileChangedOnDiskAreSavedBesideIt) {
    if (!Root()) GTEST_SKIP() << "needs root to make a folder append-only";
    const std::string dir = FreshFolder() + "appendonly/";
    fs::create_directory(dir);
    const std::string file = dir + "K.KYRDB";
    MakeDatabase(file, {"old"});
    const std::string newer = FreshFolder() + "NEWER.KYRDB";
    MakeDatabase(newer, {"newer"});
    const AppendOnlyFolder appendOnly(dir);
    if (appendOnly.dir.empty()) GTEST_SKIP() << "the file system here has no append-only folders";
    tcKRLDatabase db;
    ASSERT_TRUE(db.OpenDatabase(file, "pw"));
    Add(db, "mine");
    // Nothing can be renamed over the file there: another program writes it where it stands.
    const std::string newerBytes = Bytes(newer);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << newerBytes;
    ASSERT_FALSE(db.CloseDatabase());
    ASSERT_EQ(tFailure::ChangedOnDisk, db.LastFailure());
    const std::string copy = db.CloseToNewFile();
    ASSERT_FALSE(copy.empty()) << "the save beside failed";
    EXPECT_EQ(dir, ExtractFilePath(copy));
    EXPECT_EQ(0600u, ModeOf(copy));
    EXPECT_EQ((std::vector<std::string>{"mine", "old"}), NamesIn(copy));
    EXPECT_EQ(newerBytes, Bytes(file));
    // No temporary file is left behind where none could be removed again.
    EXPECT_EQ((std::vector<std::string>{"K.KYRDB", ExtractFileName(copy)}), FolderNames(dir));
}

TEST(Links, AFolderLinkThatAnotherUserPlantedOnThePathIsNotFollowed) {
    if (!Root()) GTEST_SKIP() << "needs root to act as two users";
    const SharedAndOwnFolders folders;
    const std::string &base = folders.base, &shared = folders.shared, &home = folders.home;
    // An unrelated database of the user's, in a folder of the user's own.
    const std::string unrelated = home + "K.KYRDB";
    MakeDatabase(unrelated, {"unrelated"});
    const std::string folder = shared + "vdir";
    fs::create_directory(folder);
    for (const std::string& f : {unrelated, folder}) ASSERT_EQ(0, ::chown(f.c_str(), test::kNobody, test::kNobody));
    const std::string unrelatedBytes = Bytes(unrelated);
    const std::string file = folder + "/K.KYRDB";
    // The folder goes while the file is open, and a link to the user's folder takes its name.
    const auto plant = [&](uid_t owner) {
        if (fs::is_symlink(folder)) fs::remove(folder);
        else fs::rename(folder, base + "gone");
        ASSERT_EQ(0, ::symlink(home.c_str(), folder.c_str()));
        ASSERT_EQ(0, ::lchown(folder.c_str(), owner, owner));
    };

    Window user({Create(file, "mine"), Close(),
                 [](tcKRLDatabase& db) { return db.CloseReplacingChangedFile() ? kDone : Told(db); },
                 OpenAfresh(file)},
                true);
    ASSERT_EQ(kDone, user.Step());
    plant(4321);
    EXPECT_EQ(kUntrusted, user.Step());  // the save does not follow it
    EXPECT_EQ(kUntrusted, user.Step());  // nor does the user's yes to replace what is there
    EXPECT_EQ(kUntrusted, user.Step());  // nor does an open
    EXPECT_TRUE(unrelatedBytes == Bytes(unrelated)) << "the user's other database was replaced";

    // A folder link of the user's own there is followed as before.
    plant(test::kNobody);
    Window own({Open(file)}, true);
    EXPECT_EQ(kDone, own.Step());
}

namespace {

constexpr unsigned kPlanter = 2001;

// Another user, planting at names in a folder that everyone may write to, in a
// loop until stopped (or for at most half a minute): a link to the user's file
// `target`, or an empty file of its own that anyone may write, each removed again
// right away. It ends with the number of its files that held a byte when it
// removed them: a file that it planted and that received something.
class Planter {
public:
    // With `master` (a database of the planter's own that anyone may write), it
    // swaps that file and the link at the name in turn instead, by renames, and
    // never leaves the name free.
    Planter(std::function<std::vector<std::string>()> names, const std::string& target,
            const std::string& master = {}) {
        int stop[2];
        if (::pipe(stop) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(stop[1]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kPlanter) != 0 || ::setuid(kPlanter) != 0) ::_exit(200);
            ::fcntl(stop[0], F_SETFL, O_NONBLOCK);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            int filled = 0;
            char c = 0;
            for (long round = 0; ::read(stop[0], &c, 1) < 0 && errno == EAGAIN; ++round) {
                if (round % 256 == 0 && std::chrono::steady_clock::now() > until) break;
                for (const std::string& name : names()) {
                    if (!master.empty()) {
                        const std::string next = name + (round % 2 ? ".link" : ".file");
                        if (round % 2 ? ::symlink(target.c_str(), next.c_str()) == 0
                                      : ::link(master.c_str(), next.c_str()) == 0)
                            (void)::rename(next.c_str(), name.c_str());
                        continue;
                    }
                    if (round % 2) {
                        (void)::symlink(target.c_str(), name.c_str());
                    } else {
                        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
                        if (fd >= 0) {
                            (void)::fchmod(fd, 0666);
                            ::close(fd);
                        }
                    }
                    ::sched_yield();
                    struct stat st {};
                    if (::lstat(name.c_str(), &st) == 0 && st.st_uid == kPlanter) {
                        if (S_ISREG(st.st_mode) && st.st_size > 0) ++filled;
                        ::unlink(name.c_str());
                    }
                }
            }
            ::_exit(std::min(filled, 100));
        }
        ::close(stop[0]);
        stop_ = stop[1];
    }
    // How many of its files received something; -1 when it could not run.
    int Stop() {
        if (pid_ <= 0) return -1;
        ::close(stop_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Planter() {
        if (pid_ > 0) Stop();
    }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
};

// Runs `tries` rounds of `body` as the user (uid nobody) in a process of its own:
// 0, or what the first round that saw something wrong answered.
int RoundsAsUser(int tries, const std::function<int(tcKRLDatabase&)>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!test::DropToNobody()) ::_exit(200);
        for (int i = 0; i < tries; ++i) {
            tcKRLDatabase db;
            if (const int r = body(db)) ::_exit(r);
            db.DiscardDatabase();
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file of the user's, as it is: its bytes, inode and mode.
struct Untouched {
    std::string file, bytes;
    struct stat st {};
    explicit Untouched(std::string f) : file(std::move(f)), bytes(Bytes(file)) { ::lstat(file.c_str(), &st); }
    bool Holds() const {
        struct stat now {};
        return ::lstat(file.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_mode == st.st_mode &&
               Bytes(file) == bytes;
    }
};

// A database of the user's (uid nobody), in the user's own folder.
void MakeUsersDatabase(const std::string& file, const std::vector<std::string>& names) {
    MakeDatabase(file, names);
    ASSERT_EQ(0, ::chown(file.c_str(), test::kNobody, test::kNobody));
}

// Whether the database open in `db` holds an entry of that name.
bool Holds(tcKRLDatabase& db, const std::string& name) {
    for (std::int32_t r = 0; r < db.GetCodeCount(); ++r)
        if (db.ReadCode(r) && db.CodeName == name) return true;
    return false;
}

} // namespace

// Another user plants links to the user's other database and empty files of its
// own at the names the program is about to use; whatever the timing, nothing but
// the named file is read or written, and no planted file receives an entry.
TEST(PlantedNames, NoFileButTheNamedOneIsReadOrWrittenWhateverIsPlantedMeanwhile) {
    if (!Root()) GTEST_SKIP() << "needs root to act as two users";
    const SharedAndOwnFolders folders;
    const std::string &shared = folders.shared, &home = folders.home;
    const std::string precious = home + "precious.KYRDB";
    const std::string planted = shared + "x.KYRDB";

    // Each round ends with the name free again, where the user made a file there.
    const auto removeOwn = [](const std::string& file) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()) ::unlink(file.c_str());
    };
    const std::string fresh = shared + "new.KYRDB";
    const std::string own = shared + "own.KYRDB";
    const auto besideNames = [own] {
        // The names a save beside takes in this second and the next.
        std::vector<std::string> names;
        for (int s = 0; s < 2; ++s) {
            const std::string stamp = FormatDateTime("YYYYMMDD_HHNNSS", Now() + s / 86400.0);
            names.push_back(ExtractFilePath(own) + "own_" + stamp + ".KYRDB");
            names.push_back(ExtractFilePath(own) + "own_" + stamp + "_2.KYRDB");
        }
        return names;
    };
    struct Case {
        const char* what;
        std::function<std::vector<std::string>()> names;
        int tries;
        std::function<int(tcKRLDatabase&)> round;
    };
    const Case cases[] = {
        {"File > New", [&] { return std::vector<std::string>{fresh}; }, 1500,
         [&](tcKRLDatabase& db) {
             if (db.CreateDatabase(fresh, "pw")) {
                 Add(db, "mine");
                 db.CloseDatabase();
             }
             removeOwn(fresh);
             return 0;
         }},
        {"open", [&] { return std::vector<std::string>{planted}; }, 1500,
         [&](tcKRLDatabase& db) {
             if (db.OpenDatabase(planted, "pw") && Holds(db, "precious")) return 1;
             return 0;
         }},
        {"read-only open", [&] { return std::vector<std::string>{planted}; }, 1500,
         [&](tcKRLDatabase& db) {
             db.OpenReadOnly = true;
             if (db.OpenDatabase(planted, "pw") && Holds(db, "precious")) return 1;
             return 0;
         }},
        {"save in place of another user's shared database",
         [&] { return std::vector<std::string>{planted}; }, 1500,
         [&](tcKRLDatabase& db) {
             if (!db.OpenDatabase(planted, "pw")) return 0;
             if (Holds(db, "precious")) return 1;
             Add(db, "mine");
             db.CloseDatabase();
             return 0;
         }},
        {"save by rename, the file gone meanwhile, and save beside", besideNames, 400,
         [&](tcKRLDatabase& db) {
             if (!fs::exists(own)) MakeDatabase(own, {"own"});
             if (!db.OpenDatabase(own, "pw")) return 0;
             Add(db, "mine");
             ::unlink(own.c_str());
             // What is planted at the names beside never keeps the entries from a file.
             if (!db.CloseDatabase() && db.CloseToNewFile().empty()) return 2;
             for (const std::string& name : besideNames()) removeOwn(name);
             return 0;
         }},
    };
    // The other user's shared database.
    const std::string master = shared + "master.KYRDB";
    MakeDatabase(master, {"shared"});
    ASSERT_EQ(0, ::chown(master.c_str(), kPlanter, kPlanter));
    ASSERT_EQ(0, ::chmod(master.c_str(), 0666));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(precious);
        MakeUsersDatabase(precious, {"precious"});
        const Untouched before(precious);
        const bool swaps = std::string(c.what).find("shared") != std::string::npos;
        Planter planter(c.names, precious, swaps ? master : std::string());
        const int round = RoundsAsUser(c.tries, c.round);
        EXPECT_EQ(0, planter.Stop()) << "planted files received the entries";
        EXPECT_EQ(0, round) << "1: the user's other database was read; 2: the entries were saved in no file";
        EXPECT_TRUE(before.Holds()) << "the user's other database was changed";
    }
}

// Another program replaced the file between the opens of two windows, then deleted
// it; both end at once. The first save takes the free name, the second finds a
// file there that it never read: each window's entries end in a file of their own.
TEST(ChangedOnDisk, TwoWindowsOnADeletedFileEndingAtOnceBothKeepTheirEntries) {
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string dir = FreshFolder();
        const std::string file = dir + "K.KYRDB";
        MakeDatabase(file, {"old"});
        Window a({Open(file), Close("from A"), CloseToNewFile(dir + "toldA")});
        ASSERT_EQ(kDone, a.Step());
        PutInPlace(file, {"newer"});
        Window b({Open(file), Close("from B"), CloseToNewFile(dir + "toldB")});
        ASSERT_EQ(kDone, b.Step());
        ASSERT_EQ(0, ::unlink(file.c_str()));
        a.Go();
        b.Go();
        const int closedA = a.Answer(), closedB = b.Answer();
        ASSERT_EQ(1, (closedA == kDone) + (closedB == kDone)) << closedA << " " << closedB;
        const bool aFirst = closedA == kDone;
        EXPECT_EQ(kChangedOnDisk, aFirst ? closedB : closedA);
        ASSERT_EQ(kDone, (aFirst ? b : a).Step());
        const std::vector<std::string> fromA{"from A", "old"}, fromB{"from B", "newer"};
        EXPECT_EQ(aFirst ? fromA : fromB, NamesIn(file));
        EXPECT_EQ(aFirst ? fromB : fromA, NamesIn(Bytes(dir + (aFirst ? "toldB" : "toldA"))));
    }
}

// Names that leave no room for a time stamp beside them: the file saved beside and
// the backup copy take a shortened name, and nothing is lost.
TEST(LongNames, ADatabaseOfTheLongestNamesIsSavedBesideAndBackedUp) {
    for (const std::size_t size : {246u, 255u}) {
        SCOPED_TRACE(size);
        const std::string dir = FreshFolder();
        const std::string file = dir + std::string(size - 6, 'k') + ".KYRDB";
        MakeDatabase(file, {"old"});
        tcKRLDatabase db;
        db.Backup = true;
        ASSERT_TRUE(db.OpenDatabase(file, "pw"));
        Add(db, "backed up");
        EXPECT_TRUE(db.CloseDatabase());
        EXPECT_EQ("", db.BackupFailure());
        std::vector<std::string> backups;
        for (const std::string& name : FolderNames(dir))
            if (ExtractFileExt(name) == ".BAK") backups.push_back(dir + name);
        ASSERT_EQ(1u, backups.size());
        EXPECT_EQ((std::vector<std::string>{"backed up", "old"}), NamesIn(backups[0]));
        // Twice beside: the second one takes another name, also within a second.
        std::vector<std::string> copies;
        for (const std::string added : {"first", "second"}) {
            db.Backup = false;
            ASSERT_TRUE(db.OpenDatabase(file, "pw"));
            Add(db, added);
            PutInPlace(file, {"newer"});
            ASSERT_FALSE(db.CloseDatabase());
            copies.push_back(db.CloseToNewFile());
            ASSERT_FALSE(copies.back().empty()) << added;
            EXPECT_EQ(dir, ExtractFilePath(copies.back()));
            EXPECT_LE(ExtractFileName(copies.back()).size(), 255u);
            std::vector<std::string> names{added, "backed up", "old"};
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, NamesIn(copies.back()));
            MakeDatabase(file, {"backed up", "old"});
        }
        EXPECT_NE(copies[0], copies[1]);
    }
}

// Another user's link at the name a save beside would take first is only a name
// that is taken: the entries go to the next name, and the link stays as it was.
TEST(Links, ALinkPlantedAtTheNameBesideIsOnlyATakenName) {
    if (!Root()) GTEST_SKIP() << "needs root to act as two users";
    const SharedAndOwnFolders folders;
    const std::string file = folders.shared + "K.KYRDB";
    const std::string precious = folders.home + "precious.KYRDB";
    MakeUsersDatabase(precious, {"precious"});
    const Untouched before(precious);
    MakeUsersDatabase(file, {"old"});
    Window user({Open(file), Close("mine"), CloseToNewFile(folders.home + "told")}, true);
    ASSERT_EQ(kDone, user.Step());
    PutInPlace(file, {"newer"});
    ASSERT_EQ(kChangedOnDisk, user.Step());
    // The first names beside for the next seconds, each a link to the user's other database.
    for (int s = 0; s < 5; ++s) {
        const std::string name =
            folders.shared + "K_" + FormatDateTime("YYYYMMDD_HHNNSS", Now() + s / 86400.0) + ".KYRDB";
        ASSERT_EQ(0, ::symlink(precious.c_str(), name.c_str()));
        ASSERT_EQ(0, ::lchown(name.c_str(), 4321, 4321));
    }
    ASSERT_EQ(kDone, user.Step());
    const std::string told = Bytes(folders.home + "told");
    EXPECT_EQ((std::vector<std::string>{"mine", "old"}), NamesIn(told));
    EXPECT_TRUE(before.Holds());
}
