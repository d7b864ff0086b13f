#include "FileUtils.h"

#include "Text.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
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

bool SetFileAttr(const std::string& name, std::uint32_t attr) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return false;
    mode_t mode = st.st_mode & 07777;
    if (attr & faReadOnly)
        mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
    else
        mode |= S_IWUSR;
    return ::chmod(name.c_str(), mode) == 0;
}

std::uint32_t GetFileAttr(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return faNormal;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) ? faNormal : faReadOnly;
}

bool DeleteFile(const std::string& name) { return ::unlink(name.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool CopyFile(const std::string& source, const std::string& target) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // The copy gets the source's permissions: a backup of a private file stays private.
    struct stat st {};
    const mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) | S_IWUSR : 0600;
    const std::string tmp = target + ".krtmp";
    const int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n == 0) break;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { ok = false; break; }
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) { ok = false; break; }
            done += w;
        }
        if (!ok) break;
    }
    ok = (::fchmod(out, mode) == 0) && ok;
    ok = (::fsync(out) == 0) && ok;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (ok) ok = RenameFile(tmp, target);
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

bool IsDirectoryWritable(const std::string& dir) { return ::access(dir.empty() ? "." : dir.c_str(), W_OK) == 0; }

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
