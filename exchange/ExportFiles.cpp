#include "ExportFiles.h"

#include "KRLExchange.h"
#include "platform/core/FileUtils.h"
#include "platform/core/OverwriteFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kr {

namespace fs = std::filesystem;

namespace {

const char kUnchanged[] = "\nNo file has been changed.";

struct tNamed {
    const char* what;
    std::string name;
};

[[noreturn]] void Refuse(const tNamed& f, const std::string& reason) {
    throw EExchangeError(std::string(f.what) + " " + f.name + " " + reason + kUnchanged);
}

// The same file, through links and under any name; a name that does not exist yet
// is no file at all.
bool IsSameFile(const std::string& name, const std::string& other) {
    std::error_code ec;
    return fs::exists(name, ec) && fs::equivalent(name, other, ec) && !ec;
}

// Anyone may put a file in a world-writable sticky folder (/tmp), and its owner
// could read the passwords written into it; only the user's own files there, and the
// folder owner's, are written, as only their links are followed.
void RefuseOthersFileInStickyFolder(const tNamed& f, const std::string& target) {
    if (!MayWriteInStickyFolder(target))
        Refuse(f, "belongs to another user, in a folder that everyone may write to: that user could read the "
                  "exported passwords.");
}

void CheckReplaceable(const tNamed& f) {
    std::error_code ec;
    const fs::file_status st = fs::status(f.name, ec);
    if (!fs::exists(st)) return;
    if (fs::is_directory(st)) Refuse(f, "is a folder.");
    if (!fs::is_regular_file(st)) Refuse(f, "is not a regular file.");
    // The file's own permission bits decide, so that a file the user marked
    // read-only stays even for a user who may write it all the same (root).
    if (GetFileAttr(f.name) == faReadOnly) Refuse(f, "is read-only.");
    if (!IsWritable(f.name)) Refuse(f, "may not be written by this user.");
}

const char kWorkPrefix[] = ".keyroll-export-";
// The old file of a dBase pair, moved into the work folder while the new pair is placed.
const char kAside[] = ".old";

std::function<void(const char*)>& StepHook() {
    static std::function<void(const char*)> hook;
    return hook;
}
void Step(const char* name) {
    if (StepHook()) StepHook()(name);
}

void SyncFolderOf(const std::string& file) {
    const int dir = ::open(ExtractFilePath(file).empty() ? "." : ExtractFilePath(file).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

// A killed export leaves its work folder, with the entries in plain text. Every
// export holds its own locked; the next export beside them removes the user's own
// folders that nobody holds, and leaves everything else as it is.
void RemoveLeftoverWorkFolders(const std::string& folder) {
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    for (const std::string& name : FolderEntries(dirFd)) {
        if (name.compare(0, sizeof kWorkPrefix - 1, kWorkPrefix) != 0) continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            for (const std::string& file : FolderEntries(fd)) ::unlinkat(fd, file.c_str(), 0);
            ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        }
        ::close(fd);
    }
    ::close(dirFd);
}

// A new folder beside the table, for the owner alone (the files in it hold the
// entries in plain text), held locked while the export uses it.
std::string MakeWorkFolder(const std::string& table, int& lockFd) {
    RemoveLeftoverWorkFolders(ExtractFilePath(table));
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        const std::string work = ExtractFilePath(table) + kWorkPrefix + suffix;
        // Private from the start: the files in it hold the entries in plain text.
        if (::mkdir(work.c_str(), 0700) == 0) {
            const int fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            // Another export's clean-up may have taken the folder before it was locked.
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
                lockFd = fd;
                return work + "/";
            }
            if (fd >= 0) ::close(fd);
            continue;
        }
        if (errno != EEXIST) throw EExchangeError("Cannot create file " + table + ": " + std::strerror(errno));
    }
    throw EExchangeError("Cannot create file " + table + ": no free name for its work folder.");
}

} // namespace

tExportFiles::tExportFiles(const std::string& table, bool withMemo, const std::string& database) {
    // A name that is a link stands for the file it leads to: that file is replaced
    // and the link stays, as when a database is saved. A dBase table's memo file and
    // index directory are the ones beside the file the table is written to, which is
    // where an import looks for them.
    std::vector<tNamed> written{{withMemo ? "The table" : "The file", table}};
    std::vector<tNamed> family = written;
    if (withMemo) {
        const std::string tableTarget = ResolveLinks(table);
        const std::string beside = tableTarget.empty() ? table : tableTarget;
        written.push_back({"The memo file", ChangeFileExtKeepCase(beside, ".DBT")});
        family.push_back(written.back());
        // No export writes an index directory, but other dBase programs write one
        // beside the table they index.
        family.push_back({"The index directory", ChangeFileExtKeepCase(beside, ".MDX")});
    }
    for (const tNamed& f : family)
        if (IsSameFile(f.name, database)) Refuse(f, "is the open database.");
    std::vector<std::string> targets;
    for (const tNamed& f : written) {
        CheckReplaceable(f);
        targets.push_back(ResolveLinks(f.name));
        if (targets.back().empty()) Refuse(f, "is a link that leads to no file this program may replace.");
    }
    // The memo file would replace the table it belongs to.
    if (withMemo && (targets[1] == targets[0] || IsSameFile(targets[1], targets[0])))
        throw EExchangeError("A dBase table cannot have the extension of its memo file.");
    for (std::size_t i = 0; i < written.size(); ++i) RefuseOthersFileInStickyFolder(written[i], targets[i]);
    // Every file is first written in the work folder, by a path 25 bytes longer than
    // the folder's own: a path the system cannot take is refused before anything is made.
    const std::size_t workPath = ExtractFilePath(targets.front()).size() + sizeof kWorkPrefix - 1 + 8 + 1;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::size_t nameSize = ExtractFileName(targets[i]).size();
        if (nameSize > NAME_MAX)
            Refuse(written[i], "has a name of " + std::to_string(nameSize) + " bytes; a file name may have at most " +
                                   std::to_string(NAME_MAX) + ".");
        if (targets[i].size() >= PATH_MAX || workPath + nameSize + sizeof kAside >= PATH_MAX)
            Refuse(written[i], "lies too deep: the export writes it by a path of " + std::to_string(workPath + nameSize) +
                                   " bytes, and the system takes paths of at most " + std::to_string(PATH_MAX - 1) + ".");
    }

    workDir_ = MakeWorkFolder(targets.front(), workLock_);
    // Named in the work folder as where they are placed, so the two never share a name.
    for (std::size_t i = 0; i < written.size(); ++i)
        files_.push_back({workDir_ + ExtractFileName(targets[i]), written[i].name, targets[i]});
    workTable_ = files_.front().work;
}

tExportFiles::~tExportFiles() {
    std::error_code ec;
    for (const tFile& f : files_) {
        fs::remove(f.work, ec);
        fs::remove(f.work + kAside, ec);
    }
    fs::remove(workDir_, ec);
    if (workLock_ >= 0) ::close(workLock_);
}

void tExportFiles::SetStepHookForTests(std::function<void(const char*)> hook) { StepHook() = std::move(hook); }

std::string tExportFiles::AsPlaced(std::string message) const {
    const std::string dir = ExtractFilePath(files_.front().target);
    for (std::size_t at = 0; (at = message.find(workDir_, at)) != std::string::npos; at += dir.size())
        message.replace(at, workDir_.size(), dir);
    return message;
}

void tExportFiles::Commit() {
    Step("placing");
    std::vector<tPlacing> placing(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const std::string problem = Prepare(files_[i], placing[i]);
        if (!problem.empty()) throw EExchangeError("Cannot replace " + files_[i].name + ": " + problem + "." + kUnchanged);
    }
    if (files_.size() == 2) return CommitPair(placing);
    const std::string problem = Place(files_[0], placing[0]);
    if (!problem.empty()) throw EExchangeError("Cannot replace " + files_[0].name + ": " + problem + "." + kUnchanged);
}

namespace {

// The first byte of a table is its version: zero, it is no table any reader takes
// with a memo file. Answers the byte it had (kNoVersion for an empty file), or -1
// with errno set when it could not be zeroed.
constexpr int kNoVersion = 256;

int ZeroVersionByte(const std::string& table) {
    const int fd = ::open(table.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return -1;
    unsigned char old = 0;
    const unsigned char zero = 0;
    const ssize_t got = ::pread(fd, &old, 1, 0);
    const bool done = got == 0 || (got == 1 && ::pwrite(fd, &zero, 1, 0) == 1 && ::fdatasync(fd) == 0);
    const int err = errno;
    ::close(fd);
    errno = err;
    return !done ? -1 : got == 0 ? kNoVersion : old;
}

bool PutVersionByte(const std::string& table, int version) {
    if (version == kNoVersion) return true;
    const int fd = ::open(table.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const auto byte = static_cast<unsigned char>(version);
    const bool done = ::pwrite(fd, &byte, 1, 0) == 1 && ::fdatasync(fd) == 0;
    ::close(fd);
    return done;
}

// Writes the content of the file `from` over `target` where it stands, its first
// byte last.
tOverwritten OverwriteFrom(const std::string& from, const std::string& target) {
    const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tOverwritten::OldContent;
    const tOverwritten result = OverwriteFile(fd, target, 1);
    ::close(fd);
    return result;
}

} // namespace

// A table must never stand beside another export's memo file, which it would read
// with the other entries' texts, whenever the export ends: the old table is taken
// out of the way first (moved into the work folder, or, where it is written where it
// stands, made no table by a zero version byte), then the new memo file is placed
// and the new table last. So the names hold the old pair, no table, or the new pair;
// a failure puts the old pair back.
void tExportFiles::CommitPair(std::vector<tPlacing>& placing) {
    const tFile& table = files_[0];
    const tFile& memo = files_[1];
    const std::string tableAsideName = table.work + kAside, memoAsideName = memo.work + kAside;
    bool tableAside = false, memoAside = false, memoPlaced = false;
    int oldVersion = -1;  // the table's first byte, while it is zeroed where it stands
    std::string failed = table.name, problem;
    auto moveAside = [](const tFile& f, const std::string& to, bool& moved) {
        if (::rename(f.target.c_str(), to.c_str()) == 0)
            moved = true;
        else if (errno != ENOENT)
            return std::string(std::strerror(errno));
        return std::string();
    };
    if (placing[0].inPlace) {
        oldVersion = ZeroVersionByte(table.target);
        if (oldVersion < 0) problem = std::strerror(errno);
    } else {
        problem = moveAside(table, tableAsideName, tableAside);
    }
    if (problem.empty()) {
        Step("table aside");
        failed = memo.name;
        // A memo file written where it stands keeps a copy of its old content to go back to.
        if (placing[1].inPlace)
            memoAside = CopyFile(memo.target, memoAsideName);
        else
            problem = moveAside(memo, memoAsideName, memoAside);
        if (problem.empty() && placing[1].inPlace && !memoAside) problem = "its old content could not be kept";
    }
    if (problem.empty()) {
        Step("memo aside");
        problem = Place(memo, placing[1]);
    }
    if (problem.empty()) {
        memoPlaced = true;
        Step("memo placed");
        failed = table.name;
        problem = Place(table, placing[0]);
    }
    if (problem.empty()) {
        Step("table placed");
        return;
    }
    // A file left half written where it stands reads as no file of either export.
    if (placing[0].damaged || placing[1].damaged) {
        SyncFolderOf(table.target);
        throw EExchangeError("Cannot replace " + failed + ": " + problem + ".\nThe table has been taken out of use (it cannot be "
                             "imported), so that it is not read with another export's memo file.");
    }
    // The old pair back, the memo file first: a table is never left beside a memo
    // file that is not its own.
    bool restored = true;
    if (placing[1].inPlace) {
        if (memoPlaced) restored = OverwriteFrom(memoAsideName, memo.target) == tOverwritten::NewContent;
    } else if (memoAside) {
        restored = ::rename(memoAsideName.c_str(), memo.target.c_str()) == 0;
    } else if (memoPlaced) {
        restored = ::unlink(memo.target.c_str()) == 0;
    }
    if (restored && tableAside) restored = ::rename(tableAsideName.c_str(), table.target.c_str()) == 0;
    if (restored && oldVersion >= 0) restored = PutVersionByte(table.target, oldVersion);
    SyncFolderOf(table.target);
    throw EExchangeError("Cannot replace " + failed + ": " + problem + "." +
                         (restored ? std::string(kUnchanged)
                                   : "\nThe old table and memo file could not all be put back; what is left of them "
                                     "is in " + workDir_ + "."));
}

std::string tExportFiles::Prepare(const tFile& f, tPlacing& p) {
    // Asked again now: a file may have been put there while the export was written,
    // and the new file would take over its owner.
    if (!MayWriteInStickyFolder(f.target)) return "it belongs to another user, in a folder that everyone may write to";
    const int fd = ::open(f.work.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    // A file that is replaced keeps its permissions, owner, group, ACL and extended
    // attributes; a new one stays its owner's alone. Where the system does not let
    // the new file take them over, one that can be written where it stands keeps
    // them that way, as a saved database does.
    struct stat old {};
    p.inPlace = ::stat(f.target.c_str(), &old) == 0 && !TakeOverOwnership(fd, f.target) && IsWritable(f.target);
    // The data on the disk before the name is.
    const bool synced = p.inPlace || ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    return synced ? std::string() : std::strerror(err);
}

std::string tExportFiles::Place(const tFile& f, tPlacing& p) {
    if (p.inPlace) {
        const tOverwritten result = OverwriteFrom(f.work, f.target);
        p.damaged = result == tOverwritten::Damaged;
        if (result == tOverwritten::NewContent) return {};
        return result == tOverwritten::OldContent ? "it could not be written where it stands"
                                                  : "it could not be written where it stands, nor its old content put back";
    }
    if (::rename(f.work.c_str(), f.target.c_str()) != 0) return std::strerror(errno);
    SyncFolderOf(f.target);
    return {};
}

} // namespace kr
