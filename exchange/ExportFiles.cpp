#include "ExportFiles.h"

#include "KRLExchange.h"
#include "platform/core/FileUtils.h"
#include "platform/core/OverwriteFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kr {

namespace {

const char kUnchanged[] = "\nNo file has been changed.";
const char kNoPlace[] = "is a link that leads to no file this program may replace.";
const char kOthers[] = "it belongs to another user, in a folder that everyone may write to";
const char kChanged[] = "it was changed by another program while the export was written";
const char kOutOfUse[] = "\nThe table has been taken out of use (it cannot be imported), so that it is not read with "
                         "another export's memo file.";
const char kWorkPrefix[] = ".keyroll-export-";
const char kNew[] = "new";
const char kOld[] = "old";
// A path's bytes that the work folder adds: "/" kWorkPrefix, 8 hex digits, "/new/".
constexpr std::size_t kWorkPathBytes = 1 + sizeof kWorkPrefix - 1 + 8 + 5;

std::function<void(const char*)>& StepHook() {
    static std::function<void(const char*)> hook;
    return hook;
}
void Step(const char* name) {
    if (StepHook()) StepHook()(name);
}

std::function<bool(const char*)>& FailureHook() {
    static std::function<bool(const char*)> hook;
    return hook;
}
bool Fails(const char* call) {
    if (!FailureHook() || !FailureHook()(call)) return false;
    errno = EIO;
    return true;
}

std::string WorkPath(int dirFd, const std::string& name) { return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name; }

void SyncFolder(int dirFd) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// A rename that never replaces a file: where the file system has no such rename,
// a hard link, which fails on a taken name too.
bool RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return false;
    (void)::unlinkat(fromDir, from.c_str(), 0);
    return true;
}

// Removes what the folder open as `fd` holds, one level of folders deep.
void EmptyFolder(int fd) {
    for (const std::string& name : FolderEntries(fd)) {
        if (::unlinkat(fd, name.c_str(), 0) == 0 || errno != EISDIR) continue;
        const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        for (const std::string& file : FolderEntries(sub)) ::unlinkat(sub, file.c_str(), 0);
        ::close(sub);
        ::unlinkat(fd, name.c_str(), AT_REMOVEDIR);
    }
}

// A killed export leaves its work folder, with the entries in plain text (and an
// old pair it had set aside). Every export holds its own locked; the next export
// beside them removes the user's own folders that nobody holds, and leaves
// everything else as it is.
void RemoveLeftoverWorkFolders(int dirFd) {
    for (const std::string& name : FolderEntries(dirFd)) {
        if (name.compare(0, sizeof kWorkPrefix - 1, kWorkPrefix) != 0) continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            EmptyFolder(fd);
            ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        }
        ::close(fd);
    }
}

// A new folder in the folder `dirFd`, for the owner alone (the files in it hold the
// entries in plain text), held locked while the export uses it. Its name, and its
// descriptor in `lockFd`; empty with errno set when none could be made.
std::string MakeWorkFolder(int dirFd, int& lockFd) {
    RemoveLeftoverWorkFolders(dirFd);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        const std::string work = kWorkPrefix + std::string(suffix);
        // Private from the start.
        if (::mkdirat(dirFd, work.c_str(), 0700) == 0) {
            const int fd = ::openat(dirFd, work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            // Another export's clean-up may have taken the folder before it was locked.
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0 &&
                st.st_uid == ::geteuid()) {
                lockFd = fd;
                return work;
            }
            if (fd >= 0) ::close(fd);
            continue;
        }
        if (errno != EEXIST) return {};
    }
    errno = EEXIST;
    return {};
}

int MakeSubFolder(int dirFd, const char* name) {
    if (::mkdirat(dirFd, name, 0700) != 0) return -1;
    return ::openat(dirFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The first byte of a table is its version: zero, it is no table any reader takes
// with a memo file.
constexpr int kNoVersion = 256;  // an empty file has none

bool PutVersionByte(int fd, int version) {
    if (version == kNoVersion) return true;
    const auto byte = static_cast<unsigned char>(version);
    return !Fails("put version byte") && ::pwrite(fd, &byte, 1, 0) == 1 && ::fdatasync(fd) == 0;
}

// Zeroes the version byte of the table open as `fd`, keeping the byte it had in
// `old`. What went wrong, or empty; `zeroed` tells whether the file is left so,
// since a write that took effect is put back before a failure is told.
std::string ZeroVersionByte(int fd, int& old, bool& zeroed) {
    unsigned char byte = 0;
    const unsigned char zero = 0;
    const ssize_t got = ::pread(fd, &byte, 1, 0);
    if (got < 0) return std::strerror(errno);
    old = got == 0 ? kNoVersion : byte;
    if (got == 0) return {};
    if (Fails("zero version byte") || ::pwrite(fd, &zero, 1, 0) != 1) return std::strerror(errno);
    zeroed = true;
    if (!Fails("flush version byte") && ::fdatasync(fd) == 0) return {};
    const int err = errno;
    zeroed = !PutVersionByte(fd, old);
    return std::strerror(err);
}

std::string OverwriteProblem(tOverwritten result) {
    if (result == tOverwritten::NewContent) return {};
    return result == tOverwritten::OldContent ? "it could not be written where it stands"
                                              : "it could not be written where it stands, nor its old content put back";
}

} // namespace

tExportFiles::tExportFiles(const std::string& table, bool withMemo, const std::string& database) {
    try {
        files_.reserve(2);  // the table's place is walked from while the memo file's is reached
        auto reach = [this](const char* what, const std::string& name, TReachedName at) {
            tFile f;
            f.what = what;
            f.name = name;
            f.at = std::move(at);
            if (f.at.Untrusted() || (!f.at.Reached() && f.at.Error() == ELOOP))
                throw EExchangeError(f.what + " " + name + " " + kNoPlace + kUnchanged);
            if (!f.at.Reached() && f.at.Error() == EISDIR)
                throw EExchangeError(f.what + " " + name + " is a folder." + kUnchanged);
            if (!f.at.Reached()) throw EExchangeError("Cannot create file " + name + ": " + std::strerror(f.at.Error()));
            // The file found is the one checked, and the one replaced.
            struct stat st {};
            if (f.at.Look(st)) {
                f.checked = f.at.Open(O_PATH);
                if (f.checked >= 0 && ::fstat(f.checked, &f.seen) != 0) f.seen = {};
            }
            files_.push_back(std::move(f));
        };
        // A name that is a link stands for the file it leads to: that file is
        // replaced and the link stays. A dBase table's memo file and index directory
        // are the ones beside the file the table is written to, which is where an
        // import looks for them.
        reach(withMemo ? "The table" : "The file", table, TReachedName(table));
        struct stat mdx {};
        if (withMemo) {
            const TReachedName& at = files_[0].at;
            const std::string memo = ChangeFileExtKeepCase(at.Name(), ".DBT");
            reach("The memo file", at.FolderPath() + memo, TReachedName(at.Folder(), at.FolderPath(), memo));
            // No export writes an index directory, but other dBase programs write one
            // beside the table they index.
            const std::string index = ChangeFileExtKeepCase(at.Name(), ".MDX");
            const TReachedName indexAt(at.Folder(), at.FolderPath(), index);
            if (indexAt.Reached()) indexAt.Look(mdx);
            struct stat db {};
            if (mdx.st_mode != 0 && ::stat(database.c_str(), &db) == 0 && SameFile(mdx, db))
                throw EExchangeError("The index directory " + at.FolderPath() + index + " is the open database." +
                                     kUnchanged);
        }
        auto refuse = [](const tFile& f, const std::string& reason) {
            throw EExchangeError(f.what + " " + f.name + " " + reason + kUnchanged);
        };
        struct stat db {};
        const bool haveDb = ::stat(database.c_str(), &db) == 0;
        for (const tFile& f : files_)
            if (haveDb && f.seen.st_mode != 0 && SameFile(f.seen, db)) refuse(f, "is the open database.");
        for (const tFile& f : files_) {
            if (f.seen.st_mode == 0) continue;
            if (S_ISDIR(f.seen.st_mode)) refuse(f, "is a folder.");
            if (!S_ISREG(f.seen.st_mode)) refuse(f, "is not a regular file.");
            // The file's own permission bits decide, so that a file the user marked
            // read-only stays even for a user who may write it all the same (root).
            if ((f.seen.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) refuse(f, "is read-only.");
            if (!MayWriteFile(f.checked)) refuse(f, "may not be written by this user.");
        }
        // The memo file would replace the table it belongs to.
        if (withMemo) {
            const tFile& t = files_[0];
            const tFile& m = files_[1];
            if ((SameFile(t.at.FolderStat(), m.at.FolderStat()) && t.at.Name() == m.at.Name()) ||
                (t.seen.st_mode != 0 && m.seen.st_mode != 0 && SameFile(t.seen, m.seen)))
                throw EExchangeError("A dBase table cannot have the extension of its memo file.");
        }
        // Anyone may put a file in a world-writable sticky folder (/tmp), and its
        // owner could read the passwords written into it; only the user's own files
        // there, and the folder owner's, are written, as only their links are followed.
        for (const tFile& f : files_)
            if (f.seen.st_mode != 0 && !f.at.MayUse(f.seen))
                refuse(f, "belongs to another user, in a folder that everyone may write to: that user could read the "
                          "exported passwords.");
        // The streams write in the work folder by a path that many bytes longer than
        // the folder's own: a path the system cannot take is refused before anything is made.
        const std::size_t workPath = files_[0].at.FolderPath().size() + kWorkPathBytes;
        for (const tFile& f : files_) {
            const std::size_t nameSize = f.at.Name().size();
            if (f.at.Path().size() >= PATH_MAX || workPath + nameSize >= PATH_MAX)
                refuse(f, "lies too deep: the export writes it by a path of " + std::to_string(workPath + nameSize) +
                              " bytes, and the system takes paths of at most " + std::to_string(PATH_MAX - 1) + ".");
        }

        workFolder_ = MakeWorkFolder(files_[0].at.Folder(), work_);
        if (workFolder_.empty() || (new_ = MakeSubFolder(work_, kNew)) < 0 || (old_ = MakeSubFolder(work_, kOld)) < 0)
            throw EExchangeError("Cannot create file " + table + ": " + std::strerror(errno));
        // Named in the work folder as the stream names them: the table as where it
        // is placed, its memo file beside it. Set aside, the old files are named by
        // what they are.
        files_[0].workName = files_[0].at.Name();
        files_[0].asideName = "table";
        if (withMemo) {
            files_[1].workName = ChangeFileExtKeepCase(files_[0].workName, ".DBT");
            files_[1].asideName = "memo";
        }
        workTable_ = WorkPath(new_, files_[0].workName);
    } catch (...) {
        Cleanup();
        throw;
    }
}

tExportFiles::~tExportFiles() { Cleanup(); }

void tExportFiles::Cleanup() {
    if (new_ >= 0)
        for (const tFile& f : files_) ::unlinkat(new_, f.workName.c_str(), 0);
    if (old_ >= 0)
        for (const tFile& f : files_)
            if (!f.keptAside) ::unlinkat(old_, f.asideName.c_str(), 0);
    if (work_ >= 0) {
        ::unlinkat(work_, kNew, AT_REMOVEDIR);
        ::unlinkat(work_, kOld, AT_REMOVEDIR);
        ::unlinkat(files_[0].at.Folder(), workFolder_.c_str(), AT_REMOVEDIR);
    }
    for (int* fd : {&new_, &old_, &work_})
        if (*fd >= 0) ::close(*fd);
    new_ = old_ = work_ = -1;
    for (tFile& f : files_)
        if (f.checked >= 0) ::close(f.checked);
    files_.clear();
}

void tExportFiles::SetStepHookForTests(std::function<void(const char*)> hook) { StepHook() = std::move(hook); }
void tExportFiles::SetFailureForTests(std::function<bool(const char*)> fail) { FailureHook() = std::move(fail); }

std::string tExportFiles::AsPlaced(std::string message) const {
    const auto replace = [&message](const std::string& from, const std::string& to) {
        for (std::size_t at = 0; (at = message.find(from, at)) != std::string::npos; at += to.size())
            message.replace(at, from.size(), to);
    };
    for (const tFile& f : files_) replace(WorkPath(new_, f.workName), f.name);
    replace(WorkPath(new_, ""), files_.front().at.FolderPath());
    return message;
}

int tExportFiles::OpenWork(const tFile& f, int access) const {
    return ::openat(new_, f.workName.c_str(), access | O_NOFOLLOW | O_CLOEXEC);
}

std::string tExportFiles::Changed(const tFile& f) {
    struct stat now {};
    const bool there = f.at.Look(now);
    if (f.seen.st_mode == 0 ? !there : there && SameFile(now, f.seen)) return {};
    return there && !f.at.MayUse(now) ? kOthers : kChanged;
}

std::string tExportFiles::Prepare(tFile& f) {
    // Asked again now: a file may have been put there while the export was written.
    std::string problem = Changed(f);
    if (!problem.empty()) return problem;
    const int fd = OpenWork(f, O_RDONLY);
    if (fd < 0) return std::strerror(errno);
    // A file that is replaced keeps its permissions, owner, group, ACL and extended
    // attributes, taken from the file checked; a new one stays its owner's alone.
    // Where the system does not let the new file take them over, one that can be
    // written where it stands keeps them that way, as a saved database does.
    f.inPlace = f.checked >= 0 && !TakeOverOwnership(fd, f.checked) && MayWriteFile(f.checked);
    // The data on the disk before the name is.
    if (!f.inPlace && ::fsync(fd) != 0) problem = std::strerror(errno);
    ::close(fd);
    return problem;
}

namespace {

// What now stands where the file checked was expected, taken out by a rename or an
// exchange and found at `name` in `dir`: the reason it is put back.
std::string NotChecked(const TReachedName& at, int dir, const std::string& name) {
    struct stat out {};
    if (::fstatat(dir, name.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && !at.MayUse(out)) return kOthers;
    return kChanged;
}

} // namespace

std::string tExportFiles::PlaceSingle(tFile& f) {
    if (f.inPlace) {
        const int target = ReopenFile(f.checked, O_RDWR);
        const int from = OpenWork(f, O_RDONLY);
        const std::string problem =
            target < 0 || from < 0 ? std::strerror(errno) : OverwriteProblem(OverwriteFile(from, target, 1));
        for (int fd : {target, from})
            if (fd >= 0) ::close(fd);
        return problem;
    }
    const int dir = f.at.Folder();
    const std::string& name = f.at.Name();
    if (f.seen.st_mode == 0) {
        // Where no file stood, none that appeared meanwhile is replaced.
        if (!RenameNoReplace(new_, f.workName, dir, name)) return errno == EEXIST ? NotChecked(f.at, dir, name) : std::strerror(errno);
    } else if (::renameat2(new_, f.workName.c_str(), dir, name.c_str(), RENAME_EXCHANGE) == 0) {
        // The file taken out must be the one checked; anything else goes back.
        struct stat out {};
        if (::fstatat(new_, f.workName.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(out, f.seen)) {
            const std::string problem = NotChecked(f.at, new_, f.workName);
            (void)::renameat2(new_, f.workName.c_str(), dir, name.c_str(), RENAME_EXCHANGE);
            return problem;
        }
    } else if (errno == ENOENT) {
        return kChanged;
    } else if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return std::strerror(errno);
    } else {
        // A file system without exchanges: the file is looked at right before the
        // rename, which is as close as it lets the two come.
        std::string problem = Changed(f);
        if (problem.empty() && ::renameat(new_, f.workName.c_str(), dir, name.c_str()) != 0) problem = std::strerror(errno);
        if (!problem.empty()) return problem;
    }
    SyncFolder(dir);
    return {};
}

void tExportFiles::Commit() {
    Step("placing");
    for (tFile& f : files_) {
        const std::string problem = Prepare(f);
        if (!problem.empty()) throw EExchangeError("Cannot replace " + f.name + ": " + problem + "." + kUnchanged);
    }
    if (files_.size() == 2) return CommitPair();
    const std::string problem = PlaceSingle(files_[0]);
    if (!problem.empty()) throw EExchangeError("Cannot replace " + files_[0].name + ": " + problem + "." + kUnchanged);
}

std::string tExportFiles::MoveAside(const tFile& f) {
    const int dir = f.at.Folder();
    if (::renameat(dir, f.at.Name().c_str(), old_, f.asideName.c_str()) != 0)
        return errno == ENOENT ? kChanged : std::strerror(errno);
    struct stat out {};
    if (::fstatat(old_, f.asideName.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(out, f.seen)) return {};
    const std::string problem = NotChecked(f.at, old_, f.asideName);
    (void)RenameNoReplace(old_, f.asideName, dir, f.at.Name());
    return problem;
}

// A table must never stand beside another export's memo file, which it would read
// with the other entries' texts, whenever the export ends: the old table is taken
// out of the way first (moved into the work folder, or, where it is written where it
// stands, made no table by a zero version byte), then the new memo file is placed
// and the new table last. So the names hold the old pair, no table, or the new pair.
// Exporters to one table take turns from the first step to the last, so two of them
// never mix their pairs: the second finds the table it checked replaced, and says so.
void tExportFiles::CommitPair() {
    tFile& table = files_[0];
    tFile& memo = files_[1];
    const int lock = ::openat(table.at.Folder(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) (void)::flock(lock, LOCK_EX);
    int tableFd = -1, memoFd = -1, tableWork = -1, memoWork = -1;
    int oldVersion = kNoVersion;
    bool tableAside = false, tableZeroed = false, tableDamaged = false;
    bool memoAside = false, memoKept = false, memoPlaced = false, memoDamaged = false;
    std::string failed = table.name, problem;
    const auto closeAll = [&] {
        for (int fd : {tableFd, memoFd, tableWork, memoWork, lock})
            if (fd >= 0) ::close(fd);
    };
    const auto openInPlace = [&](const tFile& f, int& target, int& work) {
        target = ReopenFile(f.checked, O_RDWR);
        work = OpenWork(f, O_RDONLY);
        return target < 0 || work < 0 ? std::string(std::strerror(errno)) : std::string();
    };

    if (table.inPlace) {
        problem = openInPlace(table, tableFd, tableWork);
        if (problem.empty()) problem = Changed(table);
        if (problem.empty()) problem = ZeroVersionByte(tableFd, oldVersion, tableZeroed);
    } else if (table.seen.st_mode != 0) {
        problem = MoveAside(table);
        tableAside = problem.empty();
    } else {
        problem = Changed(table);
    }
    if (problem.empty()) {
        Step("table aside");
        failed = memo.name;
        if (memo.inPlace) {
            // Written where it stands, it keeps a copy of its old content to go back to.
            problem = openInPlace(memo, memoFd, memoWork);
            if (problem.empty()) problem = Changed(memo);
            if (problem.empty() &&
                (Fails("keep old memo") || !CopyFile(memo.checked, TReachedName(old_, "", memo.asideName), memo.asideName)))
                problem = "its old content could not be kept";
            memoKept = problem.empty();
        } else if (memo.seen.st_mode != 0) {
            problem = MoveAside(memo);
            memoAside = problem.empty();
        } else {
            problem = Changed(memo);
        }
    }
    if (problem.empty()) {
        Step("memo aside");
        if (memo.inPlace) {
            const tOverwritten result = OverwriteFile(memoWork, memoFd, 1);
            memoDamaged = result == tOverwritten::Damaged;
            problem = OverwriteProblem(result);
        } else if (!RenameNoReplace(new_, memo.workName, memo.at.Folder(), memo.at.Name())) {
            problem = errno == EEXIST ? NotChecked(memo.at, memo.at.Folder(), memo.at.Name()) : std::strerror(errno);
        }
        memoPlaced = problem.empty();
    }
    if (problem.empty()) {
        Step("memo placed");
        failed = table.name;
        if (table.inPlace) {
            const tOverwritten result = OverwriteFile(tableWork, tableFd, 1);
            tableDamaged = result == tOverwritten::Damaged;
            problem = OverwriteProblem(result);
        } else if (!RenameNoReplace(new_, table.workName, table.at.Folder(), table.at.Name())) {
            problem = errno == EEXIST ? NotChecked(table.at, table.at.Folder(), table.at.Name()) : std::strerror(errno);
        }
    }
    if (problem.empty()) {
        SyncFolder(memo.at.Folder());
        SyncFolder(table.at.Folder());
        closeAll();
        Step("table placed");
        return;
    }

    // The old pair back, the memo file first: a table is never put back beside a
    // memo file that is not its own. What cannot go back is named.
    std::string left;
    bool memoOld = true;
    if (memo.inPlace && (memoPlaced || memoDamaged)) {
        const int copy = memoKept ? ::openat(old_, memo.asideName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC) : -1;
        memoOld = copy >= 0 && OverwriteFile(copy, memoFd, 1) == tOverwritten::NewContent;
        if (copy >= 0) ::close(copy);
        if (!memoOld)
            left += "\nThe memo file " + memo.name +
                    (memoDamaged ? " holds neither its old nor its new content." : " holds this export's texts.");
    } else if (!memo.inPlace) {
        if (memoPlaced) memoOld = ::renameat(memo.at.Folder(), memo.at.Name().c_str(), new_, memo.workName.c_str()) == 0;
        if (memoOld && memoAside) memoOld = RenameNoReplace(old_, memo.asideName, memo.at.Folder(), memo.at.Name());
        if (!memoOld && memoAside) {
            memo.keptAside = true;
            left += "\nThe old memo file is kept as " + table.at.FolderPath() + workFolder_ + "/" + kOld + "/" +
                    memo.asideName + ".";
        } else if (!memoOld) {
            left += "\nThe memo file " + memo.name + " holds this export's texts.";
        }
    }
    bool tableOld = memoOld && !tableDamaged;
    if (tableOld && tableZeroed) tableOld = PutVersionByte(tableFd, oldVersion);
    if (tableOld && tableAside) tableOld = RenameNoReplace(old_, table.asideName, table.at.Folder(), table.at.Name());
    if (!tableOld && tableAside) {
        table.keptAside = true;
        left += "\nThe old table is kept as " + table.at.FolderPath() + workFolder_ + "/" + kOld + "/" + table.asideName +
                ".";
    } else if (!tableOld && (tableZeroed || tableDamaged)) {
        left += kOutOfUse;
    }
    SyncFolder(memo.at.Folder());
    SyncFolder(table.at.Folder());
    closeAll();
    throw EExchangeError("Cannot replace " + failed + ": " + problem + "." + (left.empty() ? std::string(kUnchanged) : left));
}

} // namespace kr
