#include "FileUtils.h"

#include "ReachedName.h"
#include "ReplacingFile.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace kr {

bool FileExists(const std::string& name) {
    struct stat st {};
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

bool DirectoryExists(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string NonRegularFileKind(const std::string& name) {
    struct stat st {};
    if (name.empty() || ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "a special file";
}

std::int64_t FileSizeByName(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return st.st_size;
}

TDateTime FileDate(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return 0;
    return UnixToDateTime(st.st_mtime);
}

namespace {
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
}

bool SetFileAttr(const std::string& name, std::uint32_t attr) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    const mode_t old = st.st_mode & 07777;
    return ::chmod(name.c_str(), (attr & faReadOnly) ? old & ~kWriteBits : old | S_IWUSR) == 0;
}

std::uint32_t GetFileAttr(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return faNormal;
    return (st.st_mode & kWriteBits) ? faNormal : faReadOnly;
}

bool DeleteFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

namespace {

// Moves all n bytes, as POSIX may move fewer per call; false on failure.
bool WriteWhole(int fd, const char* data, std::size_t n, off_t at) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::pwrite(fd, data + done, n - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

// Copies the whole content of `in` into `out` from the start of both.
bool CopyContent(int in, int out) {
    std::vector<char> buf(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(in, buf.data(), buf.size(), at);
        if (n == 0) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || !WriteWhole(out, buf.data(), static_cast<std::size_t>(n), at)) return false;
        at += n;
    }
}

} // namespace

namespace {

// Copies the open file `in` into `copy` and closes it; errno says why a copy failed.
bool CopyInto(int in, TReplacingFile& copy) {
    if (in < 0) return false;
    const int out = copy.Create(O_WRONLY);
    bool ok = out >= 0;
    if (ok) {
        // A backup of a private file stays private, and stays its owner's.
        TakeOverOwnership(out, in, S_IWUSR);
        ok = CopyContent(in, out) && copy.Commit();
    }
    // The caller may tell why the copy failed: the clean-up keeps errno.
    const int err = errno;
    copy.Abandon();
    ::close(in);
    errno = err;
    return ok;
}

} // namespace

bool CopyFile(const std::string& source, const std::string& target) {
    TReplacingFile copy(target, source);
    return CopyInto(::open(source.c_str(), O_RDONLY | O_CLOEXEC), copy);
}

bool CopyFile(int sourceFd, const TReachedName& target, const std::string& family) {
    if (!target.Reached()) {
        errno = target.Untrusted() ? EACCES : target.Error();
        return false;
    }
    TReplacingFile copy(target, family);
    return CopyInto(ReopenFile(sourceFd, O_RDONLY), copy);
}

bool IsLinkToNothing(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(name.c_str(), &st) != 0;
}

std::vector<std::string> FolderEntries(int dirFd) {
    std::vector<std::string> names;
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return names;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return names;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
    return names;
}

namespace {

// The names of the extended attributes that `list` gives (listxattr and its kin);
// false when they cannot be read. A file system without them has none.
template <typename List>
bool AttributeNames(List list, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
        const ssize_t size = list(nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        std::vector<char> buf(static_cast<std::size_t>(size) + 1);
        const ssize_t n = list(buf.data(), buf.size());
        if (n < 0 && errno == ERANGE) continue;  // grown meanwhile
        if (n < 0) return false;
        for (ssize_t at = 0; at < n;) {
            const std::string name(buf.data() + at);
            at += static_cast<ssize_t>(name.size()) + 1;
            if (!name.empty()) names.push_back(name);
        }
        return true;
    }
}

bool AttributeValue(const std::string& file, const std::string& name, std::vector<char>& value) {
    for (;;) {
        const ssize_t size = ::getxattr(file.c_str(), name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t n = ::getxattr(file.c_str(), name.c_str(), value.data(), value.size());
        if (n < 0 && errno == ERANGE) continue;
        if (n < 0) return false;
        value.resize(static_cast<std::size_t>(n));
        return true;
    }
}

// The open file gets exactly the extended attributes of `like`, its ACL
// (system.posix_acl_access) among them; false when one could not be given or one
// it has of its own (an ACL from the folder's default) could not be taken away.
bool TakeOverAttributes(int fd, const std::string& like) {
    std::vector<std::string> want, have;
    if (!AttributeNames([&](char* b, std::size_t n) { return ::listxattr(like.c_str(), b, n); }, want) ||
        !AttributeNames([&](char* b, std::size_t n) { return ::flistxattr(fd, b, n); }, have))
        return false;
    bool ok = true;
    for (const std::string& name : have) {
        // A security label the system gives every new file is the system's to keep.
        if (std::find(want.begin(), want.end(), name) == want.end() && ::fremovexattr(fd, name.c_str()) != 0 &&
            name.rfind("security.", 0) != 0)
            ok = false;
    }
    std::vector<char> value;
    for (const std::string& name : want) {
        // The integrity values of the content the system keeps itself, for the new content.
        if (name == "security.ima" || name == "security.evm") continue;
        ok = AttributeValue(like, name, value) && ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) == 0 && ok;
    }
    return ok;
}

} // namespace

bool TakeOverOwnership(int fd, int likeFd, std::uint32_t addMode) {
    // The descriptor's own name in /proc leads to that very file.
    return TakeOverOwnership(fd, "/proc/self/fd/" + std::to_string(likeFd), addMode);
}

bool TakeOverOwnership(int fd, const std::string& like, std::uint32_t addMode) {
    struct stat want {}, have {};
    if (::stat(like.c_str(), &want) != 0) return true;
    if (::fstat(fd, &have) != 0) return false;
    if (have.st_uid != want.st_uid || have.st_gid != want.st_gid) {
        // Only root may give a file away; a member of the group may still give it the group.
        if (::fchown(fd, want.st_uid, want.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), want.st_gid);
        if (::fstat(fd, &have) != 0) return false;
    }
    // Before the permission bits: an ACL's mask is the group's bits of the mode.
    const bool attributes = TakeOverAttributes(fd, like);
    mode_t mode = (want.st_mode & 07777) | static_cast<mode_t>(addMode);
    // Rights meant for the file's group, or for the users of its ACL, go to nobody else.
    if (have.st_gid != want.st_gid || !attributes) mode &= ~static_cast<mode_t>(S_IRWXG);
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd, mode) != 0) return false;
    return have.st_uid == want.st_uid && have.st_gid == want.st_gid && attributes;
}

bool IsDirectoryWritable(const std::string& dir) { return IsWritable(dir.empty() ? "." : dir); }

bool IsWritable(const std::string& name) { return ::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) == 0; }

std::string ExtractFilePath(const std::string& name) {
    const auto p = name.rfind('/');
    return p == std::string::npos ? std::string() : name.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& name) {
    const auto p = name.rfind('/');
    return p == std::string::npos ? name : name.substr(p + 1);
}

namespace {

// Where the extension of the last path component begins; npos when it has none. Dots
// in folder names never count, and a leading dot names a hidden file, not an extension.
std::size_t ExtensionStart(const std::string& name) {
    const auto slash = name.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot < nameStart) return std::string::npos;
    if (name.find_first_not_of('.', nameStart) > dot) return std::string::npos;  // ".x", "..", "..."
    return dot;
}

bool HasAsciiLetter(const std::string& s, char from, char to) {
    for (char c : s)
        if (c >= from && c <= to) return true;
    return false;
}

} // namespace

std::string ExtractFileExt(const std::string& name) {
    const auto p = ExtensionStart(name);
    return p == std::string::npos ? std::string() : name.substr(p);
}

std::string ChangeFileExt(const std::string& name, const std::string& ext) {
    const auto p = ExtensionStart(name);
    return (p == std::string::npos ? name : name.substr(0, p)) + ext;
}

std::string ChangeFileExtKeepCase(const std::string& name, const std::string& ext) {
    const std::string old = ExtractFileExt(name);
    if (!old.empty() && SameTextAscii(old, ext)) return name;
    std::string fitted = ext;
    if (HasAsciiLetter(old, 'a', 'z') && !HasAsciiLetter(old, 'A', 'Z'))
        for (char& c : fitted)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ChangeFileExt(name, fitted);
}

std::string FindFileIgnoreCase(const std::string& name) {
    if (FileExists(name)) return name;
    const std::string dir = ExtractFilePath(name);
    const std::string base = ExtractFileName(name);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string found = name;
    while (dirent* e = ::readdir(d)) {
        if (SameTextAscii(e->d_name, base)) {
            found = dir + e->d_name;
            break;
        }
    }
    ::closedir(d);
    return found;
}

std::string ProgramDirectory() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "./";
    return ExtractFilePath(std::string(buf, static_cast<std::size_t>(n)));
}

} // namespace kr
