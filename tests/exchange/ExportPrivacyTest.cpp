// Export files hold every password in plain text: they are their owner's alone, a
// file replaced keeps whom it was shared with, a link leads to the file replaced, and
// no path leaves a file behind.

#include "ExchangeFixture.h"

#include "../engine/EngineTestSupport.h"
#include "exchange/ExportFiles.h"
#include "platform/core/FileUtils.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace kr;
using namespace krtest;
namespace fs = std::filesystem;

namespace {

// The modes that the export's work folders had whenever anything changed their
// permissions: a folder made open and narrowed afterwards shows here.
bool gWatchWorkFolders = false;
std::vector<unsigned> gWorkFolderModes;

void NoteWorkFolder(const char* path) {
    if (!gWatchWorkFolders || !std::strstr(path, ".keyroll-export-")) return;
    struct stat st {};
    if (::lstat(path, &st) == 0) gWorkFolderModes.push_back(st.st_mode & 07777);
}

} // namespace

// Every change of permissions in this test program passes here first.
extern "C" int chmod(const char* path, mode_t mode) {
    NoteWorkFolder(path);
    using Chmod = int (*)(const char*, mode_t);
    static const auto real = reinterpret_cast<Chmod>(::dlsym(RTLD_NEXT, "chmod"));
    return real(path, mode);
}
extern "C" int fchmodat(int dirFd, const char* path, mode_t mode, int flags) {
    NoteWorkFolder(path);
    using Fchmodat = int (*)(int, const char*, mode_t, int);
    static const auto real = reinterpret_cast<Fchmodat>(::dlsym(RTLD_NEXT, "fchmodat"));
    return real(dirFd, path, mode, flags);
}

namespace {

unsigned ModeOf(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

struct stat StatOf(const std::string& file) {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return st;
}

std::map<std::string, std::string> AttributesOf(const std::string& file) {
    std::map<std::string, std::string> all;
    char names[4096];
    const ssize_t n = ::listxattr(file.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t size = ::getxattr(file.c_str(), names + at, value, sizeof value);
        all[names + at] = std::string(value, size < 0 ? 0 : static_cast<std::size_t>(size));
    }
    return all;
}

// A POSIX ACL as the system keeps it in system.posix_acl_access: the owner rw, user
// 1234 rw, the group and others nothing (shown as mode 0660).
std::string SharedWith1234() {
    const std::uint32_t entries[][2] = {{1 | 6u << 16, 0xFFFFFFFF}, {2 | 6u << 16, 1234}, {4, 0xFFFFFFFF},
                                        {0x10 | 6u << 16, 0xFFFFFFFF}, {0x20, 0xFFFFFFFF}};
    std::string v("\x02\0\0\0", 4);
    for (const auto& e : entries)
        for (std::uint32_t word : e)
            for (int i = 0; i < 4; ++i) v += static_cast<char>(word >> (8 * i));
    return v;
}

// Every name below the folder, with its kind and mode.
std::vector<std::string> Tree(const std::string& dir) {
    std::vector<std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(e.symlink_status().permissions()));
        all.push_back(e.path().string().substr(dir.size()) + (e.is_symlink() ? " link" : " ") + mode);
    }
    std::sort(all.begin(), all.end());
    return all;
}

class ExportPrivacyTest : public ExchangeTest {
protected:
    void SetUp() override {
        ExchangeTest::SetUp();
        oldMask_ = ::umask(022);
        Add("Mail", "user\r\npw");
        Add("Bank", "pin 1234");
    }
    void TearDown() override {
        ::umask(oldMask_);
        ExchangeTest::TearDown();
    }
    // The files of one export by file type.
    static std::vector<std::string> FilesOf(std::int32_t type, const std::string& file) {
        if (type == kxtCSV) return {file};
        return {file, ChangeFileExtKeepCase(file, ".DBT")};
    }
    mode_t oldMask_ = 0;
};

} // namespace

TEST_F(ExportPrivacyTest, NewExportFilesAreTheOwnersAloneWhateverTheUmask) {
    for (const auto& [type, file] : {std::pair{kxtCSV, "E.CSV"}, std::pair{kxtDBase, "E.DBF"}}) {
        ex.FileName = Path(file);
        ex.ExportCodes(type);
        for (const std::string& f : FilesOf(type, ex.FileName)) EXPECT_EQ(ModeOf(f), 0600u) << f;
    }
}

// The work folder is made for its owner alone; it is never open to others, not even
// for a moment, whatever the umask.
TEST_F(ExportPrivacyTest, TheWorkFolderIsNeverOpenToOthers) {
    ::umask(0);
    struct Watching : RecordingExchange {
        void StreamStatus(tDBStream& Sender) override {
            RecordingExchange::StreamStatus(Sender);
            gWorkFolderModes.push_back(ModeOf(ExtractFilePath(Sender.FileName)));
        }
    } watching;
    watching.Codes = &db;
    gWorkFolderModes.clear();
    gWatchWorkFolders = true;
    for (const auto& [type, file] : {std::pair{kxtCSV, "E.CSV"}, std::pair{kxtDBase, "E.DBF"}}) {
        watching.FileName = Path(file);
        watching.ExportCodes(type);
    }
    gWatchWorkFolders = false;
    ASSERT_FALSE(gWorkFolderModes.empty());
    for (unsigned mode : gWorkFolderModes) EXPECT_EQ(mode, 0700u);
}

// A file replaced keeps its permissions, owner, group, ACL and extended attributes, as
// a saved database does; the files are replaced, not written where they stand.
TEST_F(ExportPrivacyTest, AReplacedFileKeepsItsModeOwnerAndACL) {
    const bool root = ::geteuid() == 0;
    for (const auto& [type, file] : {std::pair{kxtCSV, "E.CSV"}, std::pair{kxtDBase, "E.DBF"}}) {
        ex.FileName = Path(file);
        ex.ExportCodes(type);
        std::map<std::string, struct stat> before;
        std::map<std::string, std::map<std::string, std::string>> attributes;
        for (const std::string& f : FilesOf(type, ex.FileName)) {
            if (root) {
                ASSERT_EQ(0, ::chown(f.c_str(), 4321, 4321));
            }
            ASSERT_EQ(0, ::chmod(f.c_str(), 0600));
            const std::string acl = SharedWith1234();
            if (::setxattr(f.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 && errno == ENOTSUP)
                GTEST_SKIP() << "the file system keeps no ACLs";
            ASSERT_EQ(0, ::setxattr(f.c_str(), "user.x", "kept", 4, 0));
            before[f] = StatOf(f);
            attributes[f] = AttributesOf(f);
            ASSERT_EQ(attributes[f].size(), 2u);
        }
        Add("Web", "more");
        ex.ExportCodes(type);
        for (const std::string& f : FilesOf(type, ex.FileName)) {
            const struct stat now = StatOf(f);
            EXPECT_NE(now.st_ino, before[f].st_ino) << f;
            EXPECT_EQ(now.st_mode & 07777, 0660u) << f;  // the ACL's mask, as before
            EXPECT_EQ(now.st_uid, before[f].st_uid) << f;
            EXPECT_EQ(now.st_gid, before[f].st_gid) << f;
            EXPECT_EQ(AttributesOf(f), attributes[f]) << f;
        }
        // Without the ACL the file is back to 0600: the mode is taken as it is.
        for (const std::string& f : FilesOf(type, ex.FileName)) {
            ASSERT_EQ(0, ::removexattr(f.c_str(), "system.posix_acl_access"));
            ASSERT_EQ(0, ::chmod(f.c_str(), 0600));
        }
        ex.ExportCodes(type);
        for (const std::string& f : FilesOf(type, ex.FileName)) EXPECT_EQ(ModeOf(f), 0600u) << f;
    }
}

// A name that is a link to a file elsewhere: that file is replaced, the link stays,
// and nothing is written beside the link.
TEST_F(ExportPrivacyTest, AnExportThroughALinkReplacesTheTargetAndKeepsTheLink) {
    fs::create_directory(Path("private"));
    fs::permissions(Path("private"), fs::perms::owner_all);
    fs::create_directory(Path("shared"));
    for (const char* name : {"k.csv", "k.dbf", "k.dbt"}) {
        WriteBytes(Path(std::string("private/") + name), Ascii("old"));
        ASSERT_EQ(0, ::chmod(Path(std::string("private/") + name).c_str(), 0600));
        fs::create_symlink(std::string("../private/") + name, Path(std::string("shared/") + name));
    }
    const std::vector<std::string> shared = Tree(Path("shared"));
    for (const auto& [type, file] : {std::pair{kxtCSV, "shared/k.csv"}, std::pair{kxtDBase, "shared/k.dbf"}}) {
        const std::vector<Entry> back = ExportAndImport(type, Path(file));
        ASSERT_EQ(back.size(), 2u) << file;
        EXPECT_EQ(back[1].name, "Bank") << file;
    }
    EXPECT_EQ(Tree(Path("shared")), shared);
    for (const char* name : {"k.csv", "k.dbf", "k.dbt"}) {
        const std::string target = Path(std::string("private/") + name);
        EXPECT_EQ(ModeOf(target), 0600u) << name;
        EXPECT_GT(FileSizeByName(target), 3) << name;  // the export, not "old"
    }
    EXPECT_EQ(Tree(Path("private")).size(), 3u);

    // A link that leads round in a loop leads to no file to replace.
    fs::create_symlink("loop.csv", Path("shared/loop.csv"));
    ex.FileName = Path("shared/loop.csv");
    EXPECT_NE(ExportError(ex, kxtCSV).find("is a link that leads to no file this program may replace."),
              std::string::npos);
}

// The regular files below the folder and anything an export leaves there.
std::vector<std::string> FilesLeft(const std::string& dir) {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().string().substr(dir.size());
        if (!e.is_directory() || name.find(".keyroll-export") != std::string::npos) left.push_back(name);
    }
    std::sort(left.begin(), left.end());
    return left;
}

// Paths are taken whole: a long one is exported and imported by its own name, one
// the system cannot take is refused before anything is made, and neither leaves a
// file anywhere.
TEST_F(ExportPrivacyTest, LongPathsAreTakenWholeOrRefusedLeavingNothing) {
    const std::string base = Path("");
    // Folders of 200-byte names down to a path of `size` bytes for the file.
    auto deepFile = [&](std::size_t size, const std::string& ext) {
        std::string path = base;
        while (size - path.size() > 200 + 1 + 8) path += std::string(200, 'd') + "/";
        fs::create_directories(path);
        return path + std::string(size - path.size() - ext.size(), 'k') + ext;
    };
    const std::vector<std::string> none = FilesLeft(base);
    for (const auto& [type, ext] : {std::pair{kxtCSV, ".CSV"}, std::pair{kxtDBase, ".DBF"}}) {
        for (const std::size_t size : {std::size_t{240}, std::size_t{1000}}) {
            const std::string file = deepFile(size, ext);
            ASSERT_EQ(file.size(), size);
            EXPECT_EQ(ExportAndImport(type, file).size(), 2u) << size << ext;
            for (const std::string& f : FilesOf(type, file)) {
                EXPECT_EQ(ModeOf(f), 0600u) << f.size();
                fs::remove(f);
            }
            EXPECT_EQ(FilesLeft(base), none) << size << ext;
        }
        const std::string file = deepFile(4090, ext);
        ex.FileName = file;
        const std::string error = ExportError(ex, type);
        EXPECT_NE(error.find("lies too deep: the export writes it by a path of"), std::string::npos) << error;
        EXPECT_NE(error.find("No file has been changed."), std::string::npos) << error;
        EXPECT_EQ(FilesLeft(base), none) << ext;
    }
}

// A user who may write a file but not give a new one its owner (another user's file
// in a folder open to both) gets it written where it stands, as a save does: it stays
// that user's, never becomes the exporter's.
TEST_F(ExportPrivacyTest, AFileWhoseOwnerCannotBeGivenIsWrittenWhereItStands) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
    const std::string folder = Path("open");
    fs::create_directory(folder);
    ASSERT_EQ(0, ::chmod(folder.c_str(), 0777));
    ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
    for (const auto& [type, file] : {std::pair{kxtCSV, "open/E.CSV"}, std::pair{kxtDBase, "open/E.DBF"}}) {
        std::map<std::string, ino_t> inodes;
        for (const std::string& f : FilesOf(type, Path(file))) {
            WriteBytes(f, Ascii("old"));
            ASSERT_EQ(0, ::chown(f.c_str(), 4321, 4321));
            ASSERT_EQ(0, ::chmod(f.c_str(), 0666));
            inodes[f] = StatOf(f).st_ino;
        }
        ex.FileName = Path(file);
        const int rc = kr::test::RunAsUser({kr::test::kNobody, kr::test::kNobody, {}}, [&] {
            const std::string error = ExportError(ex, type);
            if (error != "no error") std::fprintf(stderr, "%s\n", error.c_str());
            return error == "no error" ? 0 : 1;
        });
        EXPECT_EQ(rc, 0) << file;
        for (const std::string& f : FilesOf(type, Path(file))) {
            const struct stat st = StatOf(f);
            EXPECT_EQ(st.st_ino, inodes[f]) << f;
            EXPECT_EQ(st.st_uid, 4321u) << f;
            EXPECT_EQ(st.st_mode & 07777, 0666u) << f;
            EXPECT_GT(st.st_size, 3) << f;
        }
    }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"E.CSV", "E.DBF", "E.DBT"}));
}

// In a folder that everyone may write to and that has the sticky bit (/tmp), anyone
// may put a file under the name an export will use: an export writes no file there
// that belongs to another user than the exporting one or the folder's owner, neither
// in place nor by a new file given that user's ownership. It says why and changes
// nothing.
TEST_F(ExportPrivacyTest, AnotherUsersFileInAStickyFolderIsNotWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of other users";
    const std::string drop = Path("drop");
    fs::create_directory(drop);
    ASSERT_EQ(0, ::chmod(drop.c_str(), 01777));
    ASSERT_EQ(0, ::chmod(dir_.c_str(), 0755));
    for (const unsigned exporter : {2002u, 0u}) {
        for (const auto& [type, file] : {std::pair{kxtCSV, "drop/p.csv"}, std::pair{kxtDBase, "drop/p.dbf"}}) {
            for (const std::string& f : FilesOf(type, Path(file))) {
                WriteBytes(f, Ascii("planted"));
                ASSERT_EQ(0, ::chown(f.c_str(), 2001, 2001));
                ASSERT_EQ(0, ::chmod(f.c_str(), 0666));
            }
            const std::vector<std::string> before = Tree(drop);
            ex.FileName = Path(file);
            const int rc = kr::test::RunAsUser({exporter, exporter, {}}, [&] {
                const std::string error = ExportError(ex, type);
                const bool said = error.find(" belongs to another user, in a folder that everyone may write to") !=
                                      std::string::npos &&
                                  error.find("No file has been changed.") != std::string::npos;
                if (!said) std::fprintf(stderr, "%s\n", error.c_str());
                return said ? 0 : 1;
            });
            EXPECT_EQ(rc, 0) << exporter << " " << file;
            EXPECT_EQ(Tree(drop), before) << exporter << " " << file;
            for (const std::string& f : FilesOf(type, Path(file))) {
                EXPECT_EQ(ReadText(f), "planted") << exporter << " " << f;
                EXPECT_EQ(StatOf(f).st_uid, 2001u) << f;
                fs::remove(f);
            }
        }
    }
    // The exporter's own file there, and the folder owner's, are replaced.
    for (const unsigned owner : {2002u, 0u}) {
        WriteBytes(Path("drop/own.csv"), Ascii("old"));
        ASSERT_EQ(0, ::chown(Path("drop/own.csv").c_str(), owner, owner));
        ASSERT_EQ(0, ::chmod(Path("drop/own.csv").c_str(), 0666));
        ex.FileName = Path("drop/own.csv");
        EXPECT_EQ(0, kr::test::RunAsUser({2002, 2002, {}}, [&] { return ExportError(ex, kxtCSV) == "no error" ? 0 : 1; }))
            << owner;
        EXPECT_GT(FileSizeByName(Path("drop/own.csv")), 3) << owner;
    }
    // A file put there while the export is written is not written either.
    const std::string late = Path("drop/late.csv");
    ex.FileName = late;
    EXPECT_EQ(0, kr::test::RunAsUser({0, 0, {}}, [&] {
        tExportFiles::SetStepHookForTests([&](const char* step) {
            if (std::string(step) != "placing") return;
            WriteBytes(late, Ascii("planted"));
            (void)::chown(late.c_str(), 2001, 2001);
            (void)::chmod(late.c_str(), 0666);
        });
        const std::string error = ExportError(ex, kxtCSV);
        return error.find(" belongs to another user, in a folder that everyone may write to") != std::string::npos &&
                       error.find("No file has been changed.") != std::string::npos
                   ? 0
                   : 1;
    }));
    EXPECT_EQ(ReadText(late), "planted");
    EXPECT_EQ(StatOf(late).st_uid, 2001u);
    EXPECT_EQ(ModeOf(late), 0666u);
}
