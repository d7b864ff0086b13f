#include "ReplacingFile.h"

#include "FileUtils.h"
#include "ReachedName.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kr {

namespace {

const std::string kSuffix = ".keyroll-tmp";
// "." stem "." pid "-" 16 hex digits suffix: all but the stem.
constexpr std::size_t kNameOverhead = 1 + 1 + 10 + 1 + 16 + 12;
constexpr std::size_t kHexDigits = 16;

std::string Hex(std::uint64_t v) {
    char hex[kHexDigits + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(v));
    return hex;
}

std::string RandomHex() {
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        // No random source yet: the clock and a count still tell tries apart.
        static std::uint64_t count = 0;
        v = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 31 + ++count;
    }
    return Hex(v);
}

// The family's part of the temporary names: its whole name where that fits the
// folder's name limit, else its beginning and a hash of the whole, so that names
// that begin alike stay apart.
std::string StemOf(const std::string& family, int dirFd) {
    const long limit = ::fpathconf(dirFd, _PC_NAME_MAX);
    const std::size_t max = limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
    if (family.size() + kNameOverhead <= max) return family;
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : family) h = (h ^ c) * 1099511628211ull;
    const std::size_t room = max > kNameOverhead + 1 + kHexDigits ? max - kNameOverhead - 1 - kHexDigits : 0;
    return family.substr(0, room) + "~" + Hex(h);
}

bool AllOf(const std::string& s, std::size_t from, std::size_t to, const char* chars) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (!std::strchr(chars, s[i]) || s[i] == '\0') return false;
    return true;
}

// Whether a folder entry is a temporary file of the family with this stem.
bool IsOfFamily(const std::string& entry, const std::string& stem) {
    const std::string head = "." + stem + ".";
    if (entry.size() <= head.size() + kSuffix.size() || entry.compare(0, head.size(), head) != 0 ||
        entry.compare(entry.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0)
        return false;
    const std::size_t end = entry.size() - kSuffix.size();
    const std::size_t dash = entry.find('-', head.size());
    return dash != std::string::npos && dash - head.size() <= 10 && end - dash - 1 == kHexDigits &&
           AllOf(entry, head.size(), dash, "0123456789") && AllOf(entry, dash + 1, end, "0123456789abcdef");
}

// Whether `name` in the folder still is the file `held` (not removed, not replaced).
bool StillNamed(int dirFd, const std::string& name, const struct stat& held) {
    struct stat now {};
    return ::fstatat(dirFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, held);
}

// Removes a temporary file that nobody holds locked, if the system lets this
// process remove it; anything else stays as it is.
void RemoveIfLeftOver(int dirFd, const std::string& name) {
    struct stat seen {};
    if (::fstatat(dirFd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | flags);
    if (fd < 0) fd = ::openat(dirFd, name.c_str(), O_WRONLY | flags);  // a leftover of a write-only file
    if (fd < 0) return;
    struct stat held {};
    if (::fstat(fd, &held) == 0 && SameFile(held, seen) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        StillNamed(dirFd, name, held))
        (void)::unlinkat(dirFd, name.c_str(), 0);  // refused in a sticky folder for another's file
    ::close(fd);
}

void RemoveLeftovers(int dirFd, const std::string& stem) {
    // A folder that cannot be listed keeps what it holds.
    for (const std::string& name : FolderEntries(dirFd))
        if (IsOfFamily(name, stem)) RemoveIfLeftOver(dirFd, name);
}

// A folder that keeps every name once made (chattr +a) lets no file be renamed
// over the target nor removed again.
bool IsAppendOnly(int dirFd) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    const bool appendOnly = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    ::close(fd);
    return appendOnly;
}

void SyncFolder(int dirFd) {
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

TReplacingFile::TReplacingFile(const std::string& target, const std::string& family)
    : folder_(ExtractFilePath(target)), base_(ExtractFileName(target)),
      family_(ExtractFileName(family.empty() ? target : family)) {}

TReplacingFile::TReplacingFile(const TReachedName& target, const std::string& family)
    : folder_(target.FolderPath()), base_(target.Name()), family_(ExtractFileName(family.empty() ? target.Name() : family)) {
    if (target.Folder() >= 0) dirFd_ = ::fcntl(target.Folder(), F_DUPFD_CLOEXEC, 0);
}

TReplacingFile::~TReplacingFile() {
    Abandon();
    if (dirFd_ >= 0) ::close(dirFd_);
}

int TReplacingFile::Create(int access) {
    if (fd_ >= 0) return fd_;
    // Only a path to the folder is needed, not the right to list it.
    if (dirFd_ < 0) dirFd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0 || IsAppendOnly(dirFd_)) return -1;
    const std::string stem = StemOf(family_, dirFd_);
    RemoveLeftovers(dirFd_, stem);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + stem + "." + std::to_string(::getpid()) + "-" + RandomHex() + kSuffix;
        const int fd = ::openat(dirFd_, name.c_str(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;  // a name taken, or planted: another one
            return -1;
        }
        // Another writer cleaning up may have taken the new file before this one
        // locked it: that one removes it, and this one takes another name.
        struct stat st {};
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno == EWOULDBLOCK) {
            ::close(fd);
            continue;
        }
        // Where the system keeps no locks nobody can lock it, so nobody removes it.
        if (::fstat(fd, &st) == 0 && StillNamed(dirFd_, name, st)) {
            fd_ = fd;
            name_ = name;
            flushed_ = false;
            return fd_;
        }
        ::close(fd);
    }
    return -1;
}

bool TReplacingFile::Flushed() {
    // The data flush also flushes the file's size; the folder's flush after the
    // rename holds the rest.
    if (!flushed_) flushed_ = ::fdatasync(fd_) == 0;
    return flushed_;
}

void TReplacingFile::Placed(int* keep) {
    name_.clear();
    SyncFolder(dirFd_);  // so that the new name survives a power cut
    if (keep)
        *keep = fd_;
    else
        ::close(fd_);
    fd_ = -1;
}

bool TReplacingFile::Commit(int* keep) {
    if (fd_ < 0) return false;
    // Held locked until renamed: an unlocked name of the family is a leftover.
    if (!Flushed() || ::renameat(dirFd_, name_.c_str(), dirFd_, base_.c_str()) != 0) {
        Abandon();
        return false;
    }
    Placed(keep);
    return true;
}

TReplacingFile::tPlaced TReplacingFile::CommitAsNew(const std::string& name, int* keep) {
    if (fd_ < 0) return tPlaced::Failed;
    if (!Flushed()) {
        Abandon();
        return tPlaced::Failed;
    }
    const std::string base = ExtractFileName(name);
    if (::renameat2(dirFd_, name_.c_str(), dirFd_, base.c_str(), RENAME_NOREPLACE) == 0) {
        Placed(keep);
        return tPlaced::Placed;
    }
    if (errno == EEXIST) return tPlaced::NameTaken;
    // A file system without such a rename: a hard link fails on a taken name too.
    if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        if (::linkat(dirFd_, name_.c_str(), dirFd_, base.c_str(), 0) == 0) {
            (void)::unlinkat(dirFd_, name_.c_str(), 0);
            Placed(keep);
            return tPlaced::Placed;
        }
        if (errno == EEXIST) return tPlaced::NameTaken;
        const bool linkless = errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS;
        Abandon();
        return linkless ? tPlaced::Unsupported : tPlaced::Failed;
    }
    Abandon();
    return tPlaced::Failed;
}

TReplacingFile::tPlaced TReplacingFile::CommitOver(const std::function<bool(const struct stat&)>& expected, int* keep) {
    if (fd_ < 0) return tPlaced::Failed;
    if (!Flushed()) {
        Abandon();
        return tPlaced::Failed;
    }
    // A name that empties or fills meanwhile is looked at again, a few times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat there {};
        if (::fstatat(dirFd_, base_.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) {
            const tPlaced placed = Exchange(expected, keep);
            if (placed != tPlaced::NameTaken) return placed;
            continue;  // gone before the exchange
        }
        if (errno != ENOENT) break;
        if (!expected(there)) return tPlaced::Changed;
        const tPlaced placed = CommitAsNew(base_, keep);
        if (placed != tPlaced::NameTaken) return placed;
    }
    return tPlaced::Changed;
}

TReplacingFile::tPlaced TReplacingFile::Exchange(const std::function<bool(const struct stat&)>& expected, int* keep) {
    if (::renameat2(dirFd_, name_.c_str(), dirFd_, base_.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno == ENOENT) return tPlaced::NameTaken;  // nothing there any more
        if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            Abandon();
            return tPlaced::Failed;
        }
        // A file system without exchanges: the file is looked at right before the
        // rename, which is as close as it lets the two come.
        struct stat there {};
        if (::fstatat(dirFd_, base_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) return tPlaced::NameTaken;
        if (!expected(there)) return tPlaced::Changed;
        if (::renameat(dirFd_, name_.c_str(), dirFd_, base_.c_str()) != 0) {
            Abandon();
            return tPlaced::Failed;
        }
        Placed(keep);
        return tPlaced::Placed;
    }
    // The file taken out now has this file's former name.
    struct stat out {};
    if (::fstatat(dirFd_, name_.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 || !expected(out)) {
        // Not the file that was checked: it goes back, and this file with it.
        if (::renameat2(dirFd_, name_.c_str(), dirFd_, base_.c_str(), RENAME_EXCHANGE) != 0) {
            // It cannot go back by an exchange: this file is the database's now, and
            // what came out keeps a name of its own beside it.
            Placed(keep);
            return tPlaced::Placed;
        }
        SyncFolder(dirFd_);
        return tPlaced::Changed;
    }
    const std::string out_name = name_;
    Placed(keep);
    (void)::unlinkat(dirFd_, out_name.c_str(), 0);
    return tPlaced::Placed;
}

void TReplacingFile::Abandon() {
    if (fd_ < 0) return;
    struct stat st {};
    if (!name_.empty() && ::fstat(fd_, &st) == 0 && StillNamed(dirFd_, name_, st))
        (void)::unlinkat(dirFd_, name_.c_str(), 0);
    ::close(fd_);
    fd_ = -1;
    name_.clear();
    flushed_ = false;
}

} // namespace kr
