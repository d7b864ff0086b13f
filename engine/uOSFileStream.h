#pragma once

#include "platform/core/Streams.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct iovec;

namespace kr {

class TReadOnlyMark;

// The engine's own thin file stream: every operation is one system call or a short
// fixed sequence of them. It raises nothing and shows nothing; every outcome is an
// integer result.
class tQVFileStream {
public:
    // Result codes.
    static constexpr std::int32_t kOpenRefused = -1;
    static constexpr std::int32_t kCloseFailed = -2;
    static constexpr std::int32_t kShortTransfer = -3;
    static constexpr std::int32_t kAlreadyOpen = -4;
    static constexpr std::int32_t kCopyRefused = -5;
    static constexpr std::int32_t kTargetDamaged = -6;   // OverwriteFile: the old content is lost

    // OS/2 attribute bits that MapAttribute gives.
    static constexpr std::uint32_t FILE_NORMAL = 0x00;
    static constexpr std::uint32_t FILE_READONLY = 0x01;
    static constexpr std::uint32_t FILE_HIDDEN = 0x02;
    static constexpr std::uint32_t FILE_SYSTEM = 0x04;
    static constexpr std::uint32_t FILE_ARCHIVED = 0x20;

    // Create: stores the name, whole (the system says whether it takes it), and the
    // defaults; touches no file.
    explicit tQVFileStream(const std::string& fileName);
    // Destroy: closes the file.
    virtual ~tQVFileStream();
    tQVFileStream(const tQVFileStream&) = delete;
    tQVFileStream& operator=(const tQVFileStream&) = delete;

    std::string FileName;
    std::string PathName;         // the name the system calls take
    std::uint32_t Handle = 0;     // 0: not open; otherwise the descriptor + 1
    std::uint32_t Size = 0;       // preset size of a file created by Open in mode 0
    // 0 create or replace, 1 open an existing file, 3 a file in memory only (the
    // name is its label; OverwriteFile puts its content into a file).
    std::int32_t OpenMode = 1;
    std::int32_t Attribute = 2;   // 2 archive, 4 system, 8 hidden, 16 read-only, else normal
    std::int32_t Access = 2;      // 0 read only, 1 write only, 2 read and write
    std::int32_t Locality = 2;    // 0 none, 1 sequential, 2 random, 3 random-sequential, 4 no inherit
    std::int32_t Share = 3;       // 0 deny both, 1 deny write, 2 deny read, 3 deny none
    // The read-only mark SetAttribute goes through, owned by whoever keeps the file
    // marked beyond the stream (the open database): read-only then remembers the
    // bits it took, and normal gives exactly those back, to the same file only.
    // Without one, normal gives the owner's write permission back.
    TReadOnlyMark* ReadOnlyMark = nullptr;

    std::int32_t Open();
    // Opens the stream on a file that another object holds open (a replacing file):
    // it stays that object's, and Close only lets go of it. 0, or -4 when open.
    std::int32_t Attach(int descriptor);
    // Opens the stream for reading, from the start, on a regular file of `size`
    // bytes that another object holds open for reading (a claimed database, whose
    // size the claim saw): read by position, so the descriptor's own offset stays
    // as it was. 0, -4 when open, or -1.
    std::int32_t AttachForReading(int descriptor, std::int64_t size);
    std::int32_t Close();
    virtual std::int32_t Read(void* buffer, std::int32_t count);
    virtual std::int32_t Write(const void* buffer, std::int32_t count);
    // Reads into, or writes from, `count` buffers one after another with as few
    // calls as the system allows; the bytes moved.
    std::int64_t ReadGathered(const struct iovec* parts, std::size_t count);
    std::int64_t WriteGathered(const struct iovec* parts, std::size_t count);
    std::int32_t Seek(std::int32_t offset, std::int32_t origin);
    std::int32_t GetPosition();
    void SetPosition(std::int32_t position);
    std::int32_t GetSize();
    void SetSize(std::int32_t newSize);
    void SetAttribute(std::int32_t attribute);
    std::int32_t CopyTo(const std::string& newName);
    std::int32_t ReadObject(TMemoryStream& memoryStream);
    std::int32_t WriteObject(TMemoryStream& memoryStream);
    // Pushes what was written to the disk (0, or -2 when the system refuses), so a
    // file renamed into place afterwards holds its data even after a power cut.
    std::int32_t Flush();
    // The open file gets the permissions, owner and group of `like`; false when the
    // owner or group could not be taken over (see TakeOverOwnership).
    bool TakeOverOwnership(const std::string& like);
    // Writes the open file's whole content over the existing file held open (read
    // and write) as `targetFd`, where it stands, its first `sealSize` bytes last
    // (see kr::OverwriteFile): 0; -3 when that failed and the target holds its old
    // content again; -6 when even that failed.
    std::int32_t OverwriteFile(int targetFd, std::uint32_t sealSize);

    static std::uint32_t MapAttribute(std::int32_t attribute);

private:
    int Descriptor() const { return static_cast<int>(Handle) - 1; }
    bool attached_ = false;  // the descriptor is another object's
    // The file position as the stream's own reads, writes and seeks left it, or -1
    // when not known: a seek to where the stream stands needs no call.
    std::int64_t position_ = -1;
    // Moves the known position by what a transfer moved.
    void Moved(std::int64_t count) {
        if (position_ >= 0) position_ += count;
    }
    // A stream only read from, at a known position, reads at that position and
    // keeps what it read ahead for the small reads that follow one another (a
    // file's header and directory): its seeks need no call, and its reads few.
    bool ReadsAhead() const { return Access == 0 && position_ >= 0; }
    // Copies what the bytes read ahead hold at the position, up to `count`; the
    // bytes copied.
    std::size_t TakeReadAhead(void* buffer, std::size_t count);
    std::vector<std::uint8_t> ahead_;
    std::int64_t aheadStart_ = 0;
    // The size the file had when the stream opened it, for a stream only read from:
    // what it reads is that file's, and bytes past that size come short.
    std::int64_t sizeAtOpen_ = -1;
};

} // namespace kr
