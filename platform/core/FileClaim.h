#pragma once

#include <string>
#include <sys/stat.h>

namespace kr {

// One process's claim on a file: an exclusive advisory lock on the file itself
// (its inode), so that every name of it, links and hard links alike, shares the
// claim. The system drops it when the process ends, so a crash leaves none behind.
class TFileClaim {
public:
    enum tResult {
        Held,     // claimed
        Busy,     // another process (or another open of this one) holds it
        NoLocks,  // the file system keeps no locks: nothing can be claimed there
        Failed,   // the file could not be opened
        Moved,    // TakeOpened: the name holds another file now
    };

    TFileClaim() = default;
    ~TFileClaim();
    TFileClaim(const TFileClaim&) = delete;
    TFileClaim& operator=(const TFileClaim&) = delete;

    // Claims the file at `name` (links followed); a claim held before is dropped
    // first. Held only when the locked file still is the one at the name.
    tResult Take(const std::string& name);
    // Claims the file held open as `fd`, opened at the name reached as `at`; the
    // descriptor is the claim's from now on, whatever the result (closed unless
    // Held or NoLocks, where the claim keeps it). Held only when the name still
    // is that file after the lock.
    // `name`, when given, is the name in the folder reached instead of its last name.
    tResult TakeOpened(int fd, const class TReachedName& at, const std::string& name = {});
    // Takes over a descriptor already locked, of the file that now stands at the
    // name (a replacing save's new file), and only then drops the former claim,
    // so that there is no moment at which the name is unclaimed.
    void Adopt(int lockedDescriptor);
    void Release();
    // The claimed file, open for reading; -1 when none is held.
    int Descriptor() const { return fd_; }
    // The claimed file as it was when Take claimed it (all zero after Adopt or
    // when none is held), so that the caller need not ask the system again.
    const struct stat& Stat() const { return stat_; }

private:
    int fd_ = -1;
    struct stat stat_ {};
};

} // namespace kr
