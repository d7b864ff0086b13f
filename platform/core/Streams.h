#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kr {

// Byte streams of the class library: Read/Write transfer what they can and say how
// much; ReadBuffer/WriteBuffer raise EStreamError on a short transfer.
class TStream {
public:
    enum SeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

    virtual ~TStream() = default;

    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;

    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);

    std::int64_t Position();
    void SetPosition(std::int64_t pos);
    virtual std::int64_t Size();
    virtual void SetSize(std::int64_t newSize) = 0;
};

// A stream in memory; its capacity grows in steps of 8192 bytes.
class TMemoryStream : public TStream {
public:
    static constexpr std::size_t kGrowStep = 8192;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(size_); }
    void SetSize(std::int64_t newSize) override;
    void Clear();

    std::size_t Capacity() const { return data_.size(); }
    std::uint8_t* Memory() { return data_.data(); }
    const std::uint8_t* Memory() const { return data_.data(); }

    void LoadFromStream(TStream& s);
    void LoadFromFile(const std::string& fileName);

private:
    void Reserve(std::size_t needed);

    std::vector<std::uint8_t> data_;
    std::size_t size_ = 0;
    std::size_t pos_ = 0;
};

// File modes of the class library: access in the low nibble, sharing in the next.
// fmCreate creates (or empties) the file and opens it for reading and writing; a
// new file gets the mode 0600.
enum : std::uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareCompat = 0x0000,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFFFF,
};

// A file stream. Opening raises EFOpenError, creating EFCreateError; the share bits
// are advisory only here.
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, std::uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;

    const std::string& FileName() const { return fileName_; }
    int Handle() const { return fd_; }

    // Keeps written bytes in memory until `capacity` of them are waiting, a write
    // lands elsewhere, a read or a size change needs the file, or Flush; the
    // file's bytes come out the same. 0 writes through at once (the default).
    // A write that the file does not take is then reported by a later call: the
    // writer calls Flush before it counts the file as written.
    void SetWriteBuffer(std::size_t capacity);
    // Writes what is waiting; EStreamError when the file does not take all of it.
    void Flush();
    // Reads `capacity` bytes ahead, so that short reads one after the other cost one
    // system call per `capacity` bytes; a write or size change through this stream
    // drops what was read ahead. 0 reads only what is asked for (the default).
    void SetReadBuffer(std::size_t capacity);

private:
    std::string fileName_;
    int fd_ = -1;
    std::vector<std::uint8_t> pending_;  // bytes for the file from pendingAt_ on
    std::int64_t pendingAt_ = 0;
    std::size_t bufferCapacity_ = 0;
    std::int64_t fileEnd_ = 0;  // the file's size as far as this stream knows it
    std::vector<std::uint8_t> readAhead_;  // the file's bytes from readAheadAt_ on
    std::int64_t readAheadAt_ = 0;
    std::size_t readCapacity_ = 0;
    // The position is kept here and every transfer is one pread/pwrite, so a seek
    // costs no system call.
    std::int64_t pos_ = 0;
};

} // namespace kr
