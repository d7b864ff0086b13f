#include "OverwriteFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kr {

namespace {

std::function<std::size_t(std::int64_t, std::size_t)>& WriteLimit() {
    static std::function<std::size_t(std::int64_t, std::size_t)> limit;
    return limit;
}

bool ReadWhole(int fd, std::vector<char>& into) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0) return false;
    into.resize(static_cast<std::size_t>(st.st_size));
    for (std::size_t done = 0; done < into.size();) {
        const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The file being overwritten, with how far it may differ from its old content:
// every byte it changed lies below `touched`.
struct tTarget {
    int fd;
    std::size_t touched = 0;

    bool Put(const char* data, std::size_t n, std::size_t at) {
        const std::size_t allowed = WriteLimit() ? std::min(n, WriteLimit()(static_cast<std::int64_t>(at), n)) : n;
        std::size_t done = 0;
        while (done < allowed) {
            const ssize_t w = ::pwrite(fd, data + done, allowed - done, static_cast<off_t>(at + done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            done += static_cast<std::size_t>(w);
            touched = std::max(touched, at + done);
        }
        return done == n;
    }
    // Bytes cut off are changed bytes too.
    bool Cut(std::size_t from, std::size_t to) {
        touched = std::max(touched, from);
        return ::ftruncate(fd, static_cast<off_t>(to)) == 0;
    }
    bool Sync() const { return ::fdatasync(fd) == 0; }
};

} // namespace

void SetOverwriteWriteLimitForTests(std::function<std::size_t(std::int64_t, std::size_t)> limit) {
    WriteLimit() = std::move(limit);
}

tOverwritten OverwriteFile(int fromFd, int fd, std::size_t sealSize) {
    std::vector<char> now, before;
    if (!ReadWhole(fromFd, now)) return tOverwritten::OldContent;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadWhole(fd, before)) return tOverwritten::OldContent;
    // Room first: a full disk then stops the write before a byte of it is written.
    if (now.size() > before.size() &&
        ::posix_fallocate(fd, static_cast<off_t>(before.size()), static_cast<off_t>(now.size() - before.size())) != 0) {
        (void)::ftruncate(fd, static_cast<off_t>(before.size()));
        return tOverwritten::OldContent;
    }
    tTarget file{fd};
    const std::size_t larger = std::max(now.size(), before.size());
    const std::vector<char> zeros(std::min(sealSize, larger), 0);
    const std::size_t newSeal = std::min(sealSize, now.size());
    const bool written = file.Put(zeros.data(), zeros.size(), 0) && file.Sync() &&
                         file.Put(now.data() + newSeal, now.size() - newSeal, newSeal) &&
                         (now.size() == larger || file.Cut(larger, now.size())) && file.Sync() &&
                         file.Put(now.data(), newSeal, 0) && file.Sync();
    if (written) return tOverwritten::NewContent;

    // The old content goes back the same way: the seal stays zero until the rest is
    // back on the disk, so a crash meanwhile still leaves a file refused as damaged.
    const std::size_t oldSeal = std::min(sealSize, before.size());
    const std::size_t changed = std::min(file.touched, before.size());
    const bool bodyChanged = changed > oldSeal;
    bool restored = true;
    if (bodyChanged) restored = file.Put(zeros.data(), zeros.size(), 0) && file.Sync();
    restored = restored && ::ftruncate(fd, static_cast<off_t>(before.size())) == 0;
    if (bodyChanged) restored = restored && file.Put(before.data() + oldSeal, changed - oldSeal, oldSeal);
    restored = restored && file.Sync() && file.Put(before.data(), bodyChanged ? oldSeal : changed, 0) && file.Sync();
    return restored ? tOverwritten::OldContent : tOverwritten::Damaged;
}

} // namespace kr
