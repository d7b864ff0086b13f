/*
 * Provides the byte streams. TStream builds checked transfers, position and size on the virtual
 * Read, Write and Seek. TMemoryStream keeps its bytes in a vector: the vector's size is the
 * capacity, and size_ is the stream's length. TFileStream keeps its own position and moves bytes
 * with pread and pwrite at that position. It can hold written bytes in pending_ and read bytes
 * ahead in readAhead_. Every read, seek to the end and size change flushes pending_ first, and
 * every write drops readAhead_, so both always agree with the file.
 */
#include "Streams.h"

#include "Exceptions.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kr {

// ---- TStream ----

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    // A count of 0 never calls Read. Any short read throws, so a caller never gets partial data
    // without knowing.
    if (count != 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

std::int64_t TStream::Position() { return Seek(0, soCurrent); }

void TStream::SetPosition(std::int64_t pos) { Seek(pos, soBeginning); }

// Saves the position, seeks to the end for the size, then restores the position. For a file
// stream, that end seek also flushes any waiting bytes.
std::int64_t TStream::Size() {
    const std::int64_t pos = Seek(0, soCurrent);
    const std::int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

// ---- TMemoryStream ----

void TMemoryStream::Reserve(std::size_t needed) {
    if (needed <= data_.size()) return;
    // Rounds up to whole steps. For example, needed 8193 gives (8193 + 8191) / 8192 * 8192 =
    // 16384. resize fills the added bytes with zeros.
    const std::size_t cap = (needed + kGrowStep - 1) / kGrowStep * kGrowStep;
    data_.resize(cap);
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // A seek may leave pos_ past size_, and a read from there answers 0.
    if (pos_ >= size_) return 0;
    const std::size_t n = std::min(count, size_ - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    Reserve(pos_ + count);
    std::memcpy(data_.data() + pos_, buffer, count);
    pos_ += count;
    size_ = std::max(size_, pos_);
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == soCurrent) base = static_cast<std::int64_t>(pos_);
    if (origin == soEnd) base = static_cast<std::int64_t>(size_);
    const std::int64_t target = base + offset;
    // Only a negative target is refused. Seeking past the end is allowed, and a later Write
    // extends the size to cover it.
    if (target < 0) throw EStreamError("Stream seek error");
    pos_ = static_cast<std::size_t>(target);
    return target;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
    if (newSize < 0) throw EStreamError("Stream size error");
    const std::size_t n = static_cast<std::size_t>(newSize);
    // Memory that Reserve adds is zero already; only bytes left from a larger
    // size before need clearing.
    const std::size_t oldCapacity = data_.size();
    Reserve(n);
    // Example: size_ 100 and capacity 8192 from earlier, then SetSize(200) clears bytes 100..199.
    // With SetSize(10000), it clears 100..8191, and Reserve's new bytes from 8192 on are already
    // zero.
    if (n > size_ && oldCapacity > size_) std::memset(data_.data() + size_, 0, std::min(n, oldCapacity) - size_);
    size_ = n;
    // Shrinking pulls the position back to the new end.
    pos_ = std::min(pos_, size_);
}

void TMemoryStream::Clear() {
    data_.clear();
    // Gives the memory back, so Capacity() is 0 afterwards.
    data_.shrink_to_fit();
    size_ = pos_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& s) {
    s.SetPosition(0);
    const std::int64_t n = s.Size();
    SetSize(n);
    // SetSize keeps the old position, so it is reset here. ReadBuffer throws if the source yields
    // fewer than Size() bytes.
    pos_ = 0;
    if (n > 0) s.ReadBuffer(data_.data(), static_cast<std::size_t>(n));
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : fileName_(fileName) {
    // fmCreate (0xFFFF) is checked as a whole before masking, because its low nibble would not
    // match any access value. O_TRUNC empties an existing file, and the mode 0600 applies only to
    // a file created here.
    if (mode == fmCreate) {
        // The streams' files hold records in plain text: a new one is its owner's alone.
        fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd_ < 0)
            throw EFCreateError("Cannot create file " + fileName + ": " + std::strerror(errno));
        return;
    }
    int flags = O_RDONLY;
    // Only the low nibble picks the access. The sharing bits are ignored, and any unknown nibble
    // falls back to read-only.
    switch (mode & 0x0F) {
    case fmOpenWrite: flags = O_WRONLY; break;
    case fmOpenReadWrite: flags = O_RDWR; break;
    default: break;
    }
    fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
    if (fd_ < 0) throw EFOpenError("Cannot open file " + fileName + ": " + std::strerror(errno));
}

TFileStream::~TFileStream() {
    // A writer that wants to know whether its bytes arrived calls Flush itself.
    try {
        Flush();
    } catch (const EStreamError&) {
    }
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Repeats a positional transfer until all bytes are moved, the end is reached or the
// system fails, advancing pos by what was moved; answers the bytes moved.
template <typename Op>
std::size_t TransferAt(std::int64_t& pos, std::size_t count, Op op) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = op(done, count - done, static_cast<off_t>(pos));
        // A call interrupted by a signal is retried. 0 (end of file for pread) or an error stops
        // the loop and leaves errno for the caller.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        pos += n;
    }
    return done;
}

} // namespace

void TFileStream::SetWriteBuffer(std::size_t capacity) {
    // Waiting bytes are written under the old capacity first. fileEnd_ restarts from the file's
    // real size, or 0 when fstat fails.
    Flush();
    bufferCapacity_ = capacity;
    pending_.reserve(capacity);
    struct stat st {};
    fileEnd_ = ::fstat(fd_, &st) == 0 ? st.st_size : 0;
}

void TFileStream::Flush() {
    if (pending_.empty()) return;
    std::int64_t at = pendingAt_;
    const std::size_t count = pending_.size();
    // `at` advances only by the bytes the file took, so fileEnd_ grows even on a partial write.
    // pending_ is cleared before the throw, so the untaken bytes are dropped.
    const std::size_t done = TransferAt(at, count, [&](std::size_t from, std::size_t n, off_t pos) {
        return ::pwrite(fd_, pending_.data() + from, n, pos);
    });
    pending_.clear();
    fileEnd_ = std::max(fileEnd_, at);
    if (done != count) throw EStreamError("Stream write error: " + fileName_ + ": " + std::strerror(errno));
}

void TFileStream::SetReadBuffer(std::size_t capacity) {
    readCapacity_ = capacity;
    readAhead_.clear();
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    // Waiting bytes must reach the file first, or pread would return older bytes.
    Flush();
    auto* p = static_cast<std::uint8_t*>(buffer);
    // Only reads shorter than the read-ahead capacity use it; longer reads go straight to pread.
    if (readCapacity_ > 0 && count < readCapacity_) {
        std::size_t done = 0;
        while (done < count) {
            const std::int64_t end = readAheadAt_ + static_cast<std::int64_t>(readAhead_.size());
            // Serves from the window when pos_ lies in it. Example: capacity 4096 and a window at
            // 0..4095; a 10-byte read at 4090 copies 6 bytes, then refills the window from 4096
            // for the other 4.
            if (pos_ >= readAheadAt_ && pos_ < end) {
                const std::size_t n = std::min(count - done, static_cast<std::size_t>(end - pos_));
                std::memcpy(p + done, readAhead_.data() + (pos_ - readAheadAt_), n);
                pos_ += static_cast<std::int64_t>(n);
                done += n;
                continue;
            }
            readAhead_.resize(readCapacity_);
            readAheadAt_ = pos_;
            std::int64_t at = pos_;
            // The window shrinks to what pread actually gave. Empty means end of file or an error,
            // and `done` is returned short.
            readAhead_.resize(TransferAt(at, readCapacity_, [&](std::size_t from, std::size_t n, off_t pos) {
                return ::pread(fd_, readAhead_.data() + from, n, pos);
            }));
            if (readAhead_.empty()) break;  // the end of the file
        }
        return done;
    }
    return TransferAt(pos_, count, [&](std::size_t at, std::size_t n, off_t pos) { return ::pread(fd_, p + at, n, pos); });
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // A write may change bytes in the window, so the window is dropped and the next read fetches
    // them again.
    readAhead_.clear();
    if (bufferCapacity_ > 0 && count < bufferCapacity_) {
        const std::int64_t end = pendingAt_ + static_cast<std::int64_t>(pending_.size());
        // The waiting bytes grow by overwriting them, by going on after them, or by
        // a gap past the file's end, which the file would read as zeros anyway.
        const bool joins = !pending_.empty() && pos_ >= pendingAt_ &&
                           (pos_ <= end || (end >= fileEnd_ && pos_ - end < static_cast<std::int64_t>(bufferCapacity_)));
        if (!joins) {
            Flush();
            pendingAt_ = pos_;
        }
        const auto at = static_cast<std::size_t>(pos_ - pendingAt_);
        if (at == pending_.size()) {
            pending_.insert(pending_.end(), p, p + count);
        } else {
            // Bytes between the old end and `at` become zeros, as the file would read past its
            // end.
            if (at + count > pending_.size()) pending_.resize(at + count, 0);
            std::memcpy(pending_.data() + at, p, count);
        }
        pos_ += static_cast<std::int64_t>(count);
        // Reaching the capacity writes the batch, so pending_ never holds more than one write past
        // capacity.
        if (pending_.size() >= bufferCapacity_) Flush();
        return count;
    }
    // Waiting bytes go out before the direct write, so an overlapping later write lands last.
    Flush();
    const std::size_t done =
        TransferAt(pos_, count, [&](std::size_t at, std::size_t n, off_t pos) { return ::pwrite(fd_, p + at, n, pos); });
    fileEnd_ = std::max(fileEnd_, pos_);
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == soCurrent) base = pos_;
    if (origin == soEnd) {
        // The size from fstat must include the waiting bytes. For soBeginning the base stays 0.
        Flush();
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw EStreamError("Stream seek error in " + fileName_);
        base = st.st_size;
    }
    if (base + offset < 0) throw EStreamError("Stream seek error in " + fileName_);
    pos_ = base + offset;
    return pos_;
}

void TFileStream::SetSize(std::int64_t newSize) {
    // After a failed ftruncate, fileEnd_ and the position stay as they were.
    Flush();
    readAhead_.clear();
    if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0)
        throw EStreamError("Cannot set the size of " + fileName_);
    fileEnd_ = newSize;
    if (pos_ > newSize) pos_ = newSize;
}

} // namespace kr
