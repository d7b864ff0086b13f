#include "ReadOnlyMark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kr {

namespace {
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
}

TReadOnlyMark::~TReadOnlyMark() { Forget(); }

void TReadOnlyMark::Forget() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    byPath_ = true;
    bits_ = 0;
}

bool TReadOnlyMark::IsMarked(const struct stat& st) const {
    struct stat held {};
    return fd_ >= 0 && ::fstat(fd_, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino;
}

bool TReadOnlyMark::Take(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    const mode_t taken = st.st_mode & kWriteBits;
    if (taken == 0) return true;  // nothing to take, nothing to give back
    if (!IsMarked(st)) {
        Forget();
        // Held by descriptor (no read permission needed), so that the inode stays
        // this file's for as long as the mark lasts.
        fd_ = ::open(name.c_str(), O_PATH | O_CLOEXEC);
        struct stat opened {};
        if (fd_ < 0 || ::fstat(fd_, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino) {
            Forget();
            return false;
        }
    }
    if (::chmod(name.c_str(), (st.st_mode & 07777) & ~kWriteBits) != 0) return false;
    bits_ |= taken;
    return true;
}

bool TReadOnlyMark::Take(int heldDescriptor, const struct stat& st) {
    if (heldDescriptor < 0 || S_ISDIR(st.st_mode)) return false;
    const mode_t taken = st.st_mode & kWriteBits;
    if (taken == 0) return true;  // nothing to take, nothing to give back
    const bool marked = fd_ >= 0 && IsMarked(st);
    if (!marked) Forget();
    if (!marked || byPath_) {
        // A descriptor of the mark's own: the caller's may be closed before the mark
        // is given back.
        const int own = ::fcntl(heldDescriptor, F_DUPFD_CLOEXEC, 0);
        if (own < 0) return false;
        if (fd_ >= 0) ::close(fd_);
        fd_ = own;
        byPath_ = false;
    }
    if (::fchmod(fd_, (st.st_mode & 07777) & ~kWriteBits) != 0) return false;
    bits_ |= taken;
    return true;
}

bool TReadOnlyMark::GiveBack(const std::string& name) {
    struct stat st {};
    if (fd_ >= 0 && !byPath_) {
        const bool ok = ::fstat(fd_, &st) == 0 && (bits_ == 0 || ::fchmod(fd_, (st.st_mode & 07777) | bits_) == 0);
        Forget();
        return ok;
    }
    const bool marked = ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && IsMarked(st);
    const mode_t bits = bits_;
    Forget();
    return marked && (bits == 0 || ::chmod(name.c_str(), (st.st_mode & 07777) | bits) == 0);
}

} // namespace kr
