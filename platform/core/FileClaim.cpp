#include "FileClaim.h"

#include "ReachedName.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kr {

TFileClaim::~TFileClaim() { Release(); }

void TFileClaim::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    stat_ = {};
}

void TFileClaim::Adopt(int lockedDescriptor) {
    const int old = fd_;
    fd_ = lockedDescriptor;
    stat_ = {};
    if (old >= 0 && old != lockedDescriptor) ::close(old);
}

TFileClaim::tResult TFileClaim::Take(const std::string& name) {
    Release();
    // The name may be given to another file between the open and the lock (a
    // save of another process renames its new file over it): lock, then look again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return Failed;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            if (err == EWOULDBLOCK) return Busy;
            if (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS) return NoLocks;
            return Failed;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(name.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            fd_ = fd;
            stat_ = held;
            return Held;
        }
        ::close(fd);
    }
    return Failed;
}

TFileClaim::tResult TFileClaim::TakeOpened(int fd, const TReachedName& at, const std::string& name) {
    Release();
    if (fd < 0) return Failed;
    tResult result = Held;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        result = err == EWOULDBLOCK                                          ? Busy
                 : (err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS) ? NoLocks
                                                                          : Failed;
        if (result != NoLocks) {
            ::close(fd);
            return result;
        }
    }
    // Another process's save may have given the name to its new file between the
    // open and the lock.
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || !at.Look(named, name) || !SameFile(held, named)) {
        ::close(fd);
        return Moved;
    }
    fd_ = fd;
    stat_ = held;
    return result;
}

} // namespace kr
