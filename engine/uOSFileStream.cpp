/*
 * Wraps a POSIX file descriptor as the engine's file stream. Open, Attach or AttachForReading
 * store the descriptor plus one in Handle, so 0 means closed. Read, Write and the gathered calls
 * move the bytes, and Seek keeps the place. position_ caches the offset, with -1 when only the
 * descriptor's own offset is known. When ReadsAhead() holds, reads go through pread or preadv at
 * position_, served from a 4096-byte buffer ahead_ that begins at aheadStart_, and the
 * descriptor's offset is left alone. sizeAtOpen_ lets GetSize answer without fstat, and Close
 * closes only descriptors that Open made.
 */
#include "engine/uOSFileStream.h"

#include "platform/core/FileUtils.h"
#include "platform/core/OverwriteFile.h"
#include "platform/core/ReadOnlyMark.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace kr {

tQVFileStream::tQVFileStream(const std::string& fileName)
    : FileName(fileName), PathName(FileName) {}

tQVFileStream::~tQVFileStream() { Close(); }

// Only exact values map: 16 gives FILE_READONLY, but 17 or 18 gives FILE_NORMAL.
std::uint32_t tQVFileStream::MapAttribute(std::int32_t attribute) {
    // Values are compared one at a time: sums of them give a normal file.
    switch (attribute) {
    case 2: return FILE_ARCHIVED;
    case 4: return FILE_SYSTEM;
    case 8: return FILE_HIDDEN;
    case 16: return FILE_READONLY;
    default: return FILE_NORMAL;
    }
}

std::int32_t tQVFileStream::Open() {
    if (Handle != 0) return kAlreadyOpen;
    // Access 1 opens write-only, 2 read-write and any other value read-only. OpenMode 0 creates or
    // truncates a file, 1 opens an existing one and 3 makes a memory-backed file with no path; any
    // other mode is refused.
    int flags = O_CLOEXEC;
    switch (Access) {
    case 1: flags |= O_WRONLY; break;
    case 2: flags |= O_RDWR; break;
    default: flags |= O_RDONLY; break;
    }
    // The databases hold passwords that are only scrambled: a new file is its
    // owner's alone, whatever the umask. A file replaced keeps its mode.
    const mode_t createMode = MapAttribute(Attribute) == FILE_READONLY ? 0400 : 0600;
    int fd = -1;
    switch (OpenMode) {
    case 0:
        fd = ::open(PathName.c_str(), flags | O_CREAT | O_EXCL, createMode);
        // The mode given to open is cut by the umask, so fchmod sets it exactly on a newly created
        // file. A file that already exists (EEXIST) is reopened and truncated without O_CREAT,
        // which keeps its mode.
        if (fd >= 0)
            (void)::fchmod(fd, createMode);
        else if (errno == EEXIST)
            fd = ::open(PathName.c_str(), flags | O_TRUNC);
        break;
    case 1: fd = ::open(PathName.c_str(), flags); break;
    case 3: fd = ::memfd_create("keyroll", MFD_CLOEXEC); break;
    default: return kOpenRefused;
    }
    if (fd < 0) return kOpenRefused;
    struct stat st {};
    // A directory is no file to open; and a created file has its preset size at once.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        (OpenMode != 1 && ::ftruncate(fd, static_cast<off_t>(Size)) != 0)) {
        ::close(fd);
        return kOpenRefused;
    }
    // These are only access-pattern hints; their result is ignored.
    if (Locality == 1) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (Locality == 2) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    Handle = static_cast<std::uint32_t>(fd) + 1;
    position_ = 0;
    ahead_.clear();
    // Only an existing file opened by mode 1 caches its size; -1 makes GetSize ask fstat.
    sizeAtOpen_ = OpenMode == 1 ? static_cast<std::int64_t>(st.st_size) : -1;
    return 0;
}

// The descriptor belongs to someone else: its offset is unknown, so position_ is -1 and Seek falls
// back to lseek, and Close only forgets it.
std::int32_t tQVFileStream::Attach(int descriptor) {
    if (Handle != 0) return kAlreadyOpen;
    Handle = static_cast<std::uint32_t>(descriptor) + 1;
    attached_ = true;
    position_ = -1;  // wherever its owner left it
    ahead_.clear();
    sizeAtOpen_ = -1;
    return 0;
}

std::int32_t tQVFileStream::AttachForReading(int descriptor, std::int64_t size) {
    if (Handle != 0) return kAlreadyOpen;
    if (descriptor < 0) return kOpenRefused;
    // Forcing read-only access makes GetSize answer the given size. position_ 0 makes read-ahead
    // reads start at the file's beginning, whatever the descriptor's offset.
    Access = 0;
    Handle = static_cast<std::uint32_t>(descriptor) + 1;
    attached_ = true;
    position_ = 0;
    ahead_.clear();
    sizeAtOpen_ = size;
    return 0;
}

std::int32_t tQVFileStream::Close() {
    // The position is cleared even when nothing is open.
    position_ = -1;
    if (Handle == 0) return 0;
    if (attached_) {
        attached_ = false;
        Handle = 0;
        return 0;
    }
    const int rc = ::close(Descriptor());
    // Handle is cleared even when close fails, so the descriptor is never closed twice.
    Handle = 0;
    return rc == 0 ? 0 : kCloseFailed;
}

namespace {

// One read or write as the system reports it: POSIX may move fewer bytes per call
// than asked, so the calls repeat until all are moved, the end is reached or the
// system fails.
template <typename Op>
std::int32_t TransferAll(int fd, std::int32_t count, Op op) {
    // EINTR is retried, while 0 (end of file) or any other error stops. The count moved so far is
    // answered, so with count 100 moved as 60 then 40 the answer is 100, and a short answer means
    // end or error.
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t n = op(fd, done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::int32_t>(n);
    }
    return done;
}

// The same for a list of buffers, at most IOV_MAX of them per call.
template <typename Op>
std::int64_t TransferGathered(int fd, const iovec* parts, std::size_t count, Op op) {
    // The parts are copied so that they can be advanced without touching the caller's list;
    // leading empty buffers are skipped first.
    std::vector<iovec> left(parts, parts + count);
    std::int64_t done = 0;
    std::size_t first = 0;
    while (first < left.size() && left[first].iov_len == 0) ++first;
    while (first < left.size()) {
        const int n = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        const ssize_t moved = op(fd, &left[first], n);
        if (moved < 0 && errno == EINTR) continue;
        if (moved <= 0) break;
        done += moved;
        // The moved bytes are taken off whole buffers, and the last one is shrunk. With buffers of
        // 10, 20 and 30 bytes and 25 moved, the first is done, and the second starts 15 bytes in
        // with 5 left. Empty buffers are passed over too, since rest is at least 0.
        auto rest = static_cast<std::size_t>(moved);
        while (first < left.size() && rest >= left[first].iov_len) rest -= left[first++].iov_len;
        if (rest > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + rest;
            left[first].iov_len -= rest;
        }
    }
    return done;
}

} // namespace

std::size_t tQVFileStream::TakeReadAhead(void* buffer, std::size_t count) {
    // Nothing is served unless position_ lies in the buffer. With aheadStart_ 4096, 4096 bytes
    // held, position_ 5000 and count 100, the copy starts at index 904 and position_ becomes 5100.
    const std::int64_t end = aheadStart_ + static_cast<std::int64_t>(ahead_.size());
    if (position_ < aheadStart_ || position_ >= end) return 0;
    const std::size_t n = std::min(count, static_cast<std::size_t>(end - position_));
    std::memcpy(buffer, ahead_.data() + (position_ - aheadStart_), n);
    position_ += static_cast<std::int64_t>(n);
    return n;
}

std::int64_t tQVFileStream::ReadGathered(const iovec* parts, std::size_t count) {
    if (Handle == 0) return 0;
    if (!ReadsAhead()) {
        // Without read-ahead, readv works at the descriptor's own offset.
        const std::int64_t moved = TransferGathered(Descriptor(), parts, count, ::readv);
        Moved(moved);
        return moved;
    }
    // What was read ahead first, then the rest straight into the buffers.
    std::int64_t done = 0;
    std::size_t first = 0;
    std::vector<iovec> rest(parts, parts + count);
    for (; first < rest.size(); ++first) {
        const std::size_t n = TakeReadAhead(rest[first].iov_base, rest[first].iov_len);
        done += static_cast<std::int64_t>(n);
        // The first buffer the read-ahead cannot fill is shrunk to what is left, and it and the
        // buffers after it are read from the file.
        if (n < rest[first].iov_len) {
            rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + n;
            rest[first].iov_len -= n;
            break;
        }
    }
    const std::int64_t moved =
        TransferGathered(Descriptor(), rest.data() + first, rest.size() - first, [this](int fd, const iovec* v, int n) {
            const ssize_t r = ::preadv(fd, v, n, static_cast<off_t>(position_));
            if (r > 0) position_ += r;
            return r;
        });
    // When every buffer was filled from read-ahead, first equals the count, and the file read
    // moves nothing.
    return done + moved;
}

std::int64_t tQVFileStream::WriteGathered(const iovec* parts, std::size_t count) {
    if (Handle == 0) return 0;
    const std::int64_t moved = TransferGathered(Descriptor(), parts, count, ::writev);
    Moved(moved);
    return moved;
}

std::int32_t tQVFileStream::Read(void* buffer, std::int32_t count) {
    if (Handle == 0 || count <= 0) return 0;
    auto* p = static_cast<char*>(buffer);
    if (ReadsAhead()) {
        constexpr std::size_t kAhead = 4096;
        auto done = static_cast<std::int32_t>(TakeReadAhead(p, static_cast<std::size_t>(count)));
        while (done < count) {
            // A rest of 4096 bytes or more goes straight into the caller's buffer, so 10000 bytes
            // at an empty buffer cost one pread. A smaller rest refills ahead_ so that following
            // small reads are served from memory.
            const auto left = static_cast<std::size_t>(count - done);
            if (left >= kAhead) {
                const ssize_t n = ::pread(Descriptor(), p + done, left, static_cast<off_t>(position_));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::int32_t>(n);
                position_ += n;
                continue;
            }
            ahead_.resize(kAhead);
            const ssize_t n = ::pread(Descriptor(), ahead_.data(), kAhead, static_cast<off_t>(position_));
            if (n < 0 && errno == EINTR) continue;
            // The buffer keeps only the bytes actually read, so its end marks where the data
            // stops; a read that moved nothing empties it.
            ahead_.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
            aheadStart_ = position_;
            if (n <= 0) break;
            done += static_cast<std::int32_t>(TakeReadAhead(p + done, left));
        }
        return done;
    }
    const std::int32_t moved =
        TransferAll(Descriptor(), count, [p](int fd, std::int32_t at, std::size_t n) { return ::read(fd, p + at, n); });
    Moved(moved);
    return moved;
}

std::int32_t tQVFileStream::Write(const void* buffer, std::int32_t count) {
    if (Handle == 0 || count <= 0) return 0;
    const auto* p = static_cast<const char*>(buffer);
    const std::int32_t moved =
        TransferAll(Descriptor(), count, [p](int fd, std::int32_t at, std::size_t n) { return ::write(fd, p + at, n); });
    Moved(moved);
    return moved;
}

std::int32_t tQVFileStream::Seek(std::int32_t offset, std::int32_t origin) {
    if (Handle == 0) return -1;
    const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    // SEEK_END always goes to lseek, since the end is not cached. Seeking to the current place, as
    // GetPosition does with Seek(0, 1), makes no system call.
    if (position_ >= 0 && whence != SEEK_END) {
        const std::int64_t to = whence == SEEK_CUR ? position_ + offset : offset;
        // Reading at the position, the descriptor's own place is never used.
        if (to == position_ || (ReadsAhead() && to >= 0 && to <= INT32_MAX)) {
            position_ = to;
            return static_cast<std::int32_t>(to);
        }
    }
    // position_ takes lseek's result, -1 on failure, so a failed seek falls back to the descriptor
    // next time.
    const off_t pos = ::lseek(Descriptor(), offset, whence);
    position_ = pos;
    return pos < 0 ? -1 : static_cast<std::int32_t>(pos);
}

std::int32_t tQVFileStream::GetPosition() { return Seek(0, 1); }

void tQVFileStream::SetPosition(std::int32_t position) { Seek(position, 0); }

std::int32_t tQVFileStream::GetSize() {
    // While closed, the answer is the preset Size that Open will use.
    if (Handle == 0) return static_cast<std::int32_t>(Size);
    if (Access == 0 && sizeAtOpen_ >= 0) return static_cast<std::int32_t>(sizeAtOpen_);
    struct stat st {};
    if (::fstat(Descriptor(), &st) != 0) return -1;
    return static_cast<std::int32_t>(st.st_size);
}

void tQVFileStream::SetSize(std::int32_t newSize) {
    // Size is always recorded, so it also sizes the next Open; an open file is truncated only with
    // write access, and a failure is ignored.
    Size = static_cast<std::uint32_t>(newSize);
    if (Handle != 0 && Access != 0) (void)::ftruncate(Descriptor(), static_cast<off_t>(Size));
}

void tQVFileStream::SetAttribute(std::int32_t attribute) {
    Attribute = attribute;
    const bool readOnly = MapAttribute(attribute) == FILE_READONLY;
    // Without a ReadOnlyMark the path's attribute is set directly; with one, the mark takes or
    // gives back the path instead.
    if (!ReadOnlyMark)
        SetFileAttr(PathName, readOnly ? faReadOnly : faNormal);
    else if (readOnly)
        ReadOnlyMark->Take(PathName);
    else
        ReadOnlyMark->GiveBack(PathName);
}

std::int32_t tQVFileStream::CopyTo(const std::string& newName) {
    // The copy goes by path and is refused while the stream is open.
    if (Handle != 0) return kCopyRefused;
    return CopyFile(PathName, newName) ? 0 : kCopyRefused;
}

std::int32_t tQVFileStream::ReadObject(TMemoryStream& memoryStream) {
    const auto n = static_cast<std::int32_t>(memoryStream.Size());
    // The memory stream is filled to its current Size; anything short gives kShortTransfer.
    return Read(memoryStream.Memory(), n) == n ? 0 : kShortTransfer;
}

std::int32_t tQVFileStream::WriteObject(TMemoryStream& memoryStream) {
    const auto n = static_cast<std::int32_t>(memoryStream.Size());
    return Write(memoryStream.Memory(), n) == n ? 0 : kShortTransfer;
}

std::int32_t tQVFileStream::Flush() {
    if (Handle == 0) return 0;
    return ::fdatasync(Descriptor()) == 0 ? 0 : kCloseFailed;
}

bool tQVFileStream::TakeOverOwnership(const std::string& like) {
    return Handle != 0 && kr::TakeOverOwnership(Descriptor(), like);
}

std::int32_t tQVFileStream::OverwriteFile(int targetFd, std::uint32_t sealSize) {
    if (Handle == 0) return kShortTransfer;
    // The next Seek must ask lseek, because the descriptor's offset has moved.
    position_ = -1;  // the copy moves the descriptor
    switch (kr::OverwriteFile(Descriptor(), targetFd, sealSize)) {
    // OldContent means the target was left as it was and maps to kShortTransfer; any other result
    // counts as a damaged target.
    case tOverwritten::NewContent: return 0;
    case tOverwritten::OldContent: return kShortTransfer;
    default: return kTargetDamaged;
    }
}

} // namespace kr
