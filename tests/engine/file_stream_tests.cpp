/*
 * Exercises tQVFileStream on real files and pipes. It covers how OpenMode and Access pick between
 * creating and opening, the size preset while the stream is closed, attribute mapping, copying,
 * reading into memory streams, gathered writes and reads, and positioned reads. A closed stream
 * holds Handle 0, and its Size field keeps the preset whether or not the file is open. Pipes are
 * attached with Attach in place of Open so that gathered transfers meet partial writes and reads.
 */
#include "EngineTestSupport.h"

#include "engine/uOSFileStream.h"
#include "platform/core/FileUtils.h"

#include <gtest/gtest.h>

#include <sys/uio.h>
#include <thread>
#include <unistd.h>

using namespace kr;
using namespace kr::test;

TEST(FileStream, CreateReplacesWithThePresetSize) {
    const std::string file = FreshDir() + "f.bin";
    WriteFileBytes(file, Bytes(5000, 0x55));
    tQVFileStream s(file);
    EXPECT_EQ(0u, s.Handle);
    // OpenMode 0 with Access 1 replaces the existing 5000-byte file with one of the preset size,
    // filled with zeros beyond what is written.
    s.OpenMode = 0;
    s.Access = 1;
    s.SetSize(2048);
    EXPECT_EQ(2048, s.GetSize());
    ASSERT_EQ(0, s.Open());
    EXPECT_EQ(2048, s.GetSize());
    EXPECT_EQ(3, s.Write("abc", 3));
    // A second Open returns kAlreadyOpen and leaves the stream as it was.
    EXPECT_EQ(tQVFileStream::kAlreadyOpen, s.Open());
    EXPECT_EQ(3, s.GetPosition());  // the second open touched nothing
    EXPECT_EQ(0, s.Close());
    // Closing an already closed stream also returns 0 and leaves Handle at 0.
    EXPECT_EQ(0, s.Close());
    EXPECT_EQ(0u, s.Handle);
    const Bytes b = ReadFileBytes(file);
    ASSERT_EQ(2048u, b.size());
    EXPECT_EQ('a', b[0]);
    EXPECT_EQ(0, b[3]);  // the old contents are gone
}

TEST(FileStream, OpenRefusalsAndPresetSize) {
    const std::string dir = FreshDir();
    tQVFileStream missing(dir + "missing");
    // With default settings a missing file is refused rather than created, and a directory is
    // refused even for reading.
    EXPECT_EQ(tQVFileStream::kOpenRefused, missing.Open());
    EXPECT_EQ(0u, missing.Handle);
    tQVFileStream directory(dir);
    directory.Access = 0;
    EXPECT_EQ(tQVFileStream::kOpenRefused, directory.Open());

    WriteFileBytes(dir + "ten", Bytes(10, 1));
    tQVFileStream s(dir + "ten");
    s.Access = 0;
    s.SetSize(77);
    EXPECT_EQ(77, s.GetSize());  // closed: the preset size
    ASSERT_EQ(0, s.Open());
    EXPECT_EQ(10, s.GetSize());
    // With Access 0 the open file cannot be resized, so SetSize changes only the Size field: the
    // file still reports 10 while Size is 3.
    s.SetSize(3);  // read-only access: only the preset changes
    EXPECT_EQ(10, s.GetSize());
    EXPECT_EQ(3u, s.Size);
}

TEST(FileStream, AttributesAreNotCombined) {
    // Only single attribute values map to their flag: 16 gives read-only and 8 gives hidden, while
    // 18 (16 with 2 added) is not combined and falls back to normal.
    EXPECT_EQ(tQVFileStream::FILE_READONLY, tQVFileStream::MapAttribute(16));
    EXPECT_EQ(tQVFileStream::FILE_HIDDEN, tQVFileStream::MapAttribute(8));
    EXPECT_EQ(tQVFileStream::FILE_NORMAL, tQVFileStream::MapAttribute(18));
    const std::string file = FreshDir() + "a";
    WriteFileBytes(file, Bytes(1, 0));
    tQVFileStream s(file);
    s.SetAttribute(16);
    EXPECT_EQ(faReadOnly, GetFileAttr(file));
    s.SetAttribute(18);
    EXPECT_EQ(faNormal, GetFileAttr(file));
}

// CopyTo refuses while the source is open or missing, leaving the target untouched. Once the
// source is closed, it replaces the 100-byte target with the 3 source bytes.
TEST(FileStream, CopyOnlyWhenClosedAndReplacing) {
    const std::string dir = FreshDir();
    WriteFileBytes(dir + "src", Bytes{1, 2, 3});
    WriteFileBytes(dir + "dst", Bytes(100, 9));
    tQVFileStream s(dir + "src");
    ASSERT_EQ(0, s.Open());
    EXPECT_EQ(tQVFileStream::kCopyRefused, s.CopyTo(dir + "dst"));
    EXPECT_EQ(100u, ReadFileBytes(dir + "dst").size());
    s.Close();
    EXPECT_EQ(0, s.CopyTo(dir + "dst"));
    EXPECT_EQ((Bytes{1, 2, 3}), ReadFileBytes(dir + "dst"));
    tQVFileStream none(dir + "none");
    EXPECT_EQ(tQVFileStream::kCopyRefused, none.CopyTo(dir + "dst"));
}

TEST(FileStream, MemoryBlocks) {
    const std::string file = FreshDir() + "m";
    WriteFileBytes(file, Bytes{1, 2, 3, 4});
    tQVFileStream s(file);
    ASSERT_EQ(0, s.Open());
    TMemoryStream empty;
    // ReadObject fills the memory stream's whole current size from the file position, so an empty
    // stream needs no bytes.
    EXPECT_EQ(0, s.ReadObject(empty));
    TMemoryStream three;
    three.SetSize(3);
    EXPECT_EQ(0, s.ReadObject(three));
    EXPECT_EQ(0, three.Position());  // the memory stream's position does not move
    EXPECT_EQ(2, three.Memory()[1]);
    // After the first 3 bytes only 1 of the 4 remains, so a second 3-byte read reports
    // kShortTransfer.
    EXPECT_EQ(tQVFileStream::kShortTransfer, s.ReadObject(three));  // one byte left
}

namespace {

// Bytes 0..n-1 of a pattern that tells every position apart from its neighbours.
Bytes Pattern(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    // i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the values once every 251
    // bytes, so distant blocks differ too. For example, position 251 gets 1757 + seed + 1.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed + i / 251);
    return b;
}

} // namespace

TEST(FileStream, GatheredTransfersMoveEveryPartInOrder) {
    // Through a pipe, whose writes and reads stop at what its buffer holds, so that
    // each call moves part of a part; and more parts than one call may take.
    int pipeFds[2];
    ASSERT_EQ(0, ::pipe(pipeFds));
    std::vector<Bytes> parts = {Pattern(150000, 1), Pattern(1, 2), Bytes(), Pattern(70001, 3)};
    // Parts of 0 to 4 bytes, some of them empty like the third part, make up the 3000 extra parts.
    for (int i = 0; i < 3000; ++i) parts.push_back(Pattern(static_cast<std::size_t>(i % 5), static_cast<std::uint8_t>(i)));
    Bytes whole;
    std::vector<iovec> out;
    for (Bytes& p : parts) {
        whole.insert(whole.end(), p.begin(), p.end());
        out.push_back(iovec{p.data(), p.size()});
    }
    std::vector<Bytes> back;
    std::vector<iovec> in;
    for (const Bytes& p : parts) back.emplace_back(p.size(), 0);
    for (Bytes& p : back) in.push_back(iovec{p.data(), p.size()});

    std::int64_t read = -1;
    // The reader runs on its own thread because a pipe write stops once the pipe buffer is full
    // until the other end reads.
    std::thread reader([&] {
        tQVFileStream r("pipe");
        r.Attach(pipeFds[0]);
        read = r.ReadGathered(in.data(), in.size());
    });
    tQVFileStream w("pipe");
    w.Attach(pipeFds[1]);
    const std::int64_t written = w.WriteGathered(out.data(), out.size());
    ::close(pipeFds[1]);
    reader.join();
    ::close(pipeFds[0]);
    EXPECT_EQ(static_cast<std::int64_t>(whole.size()), written);
    EXPECT_EQ(written, read);
    Bytes got;
    for (const Bytes& p : back) got.insert(got.end(), p.begin(), p.end());
    EXPECT_TRUE(got == whole);

    // A read that meets the end answers what it moved.
    const std::string file = FreshDir() + "short.bin";
    const Bytes content = Pattern(100, 9);
    WriteFileBytes(file, content);
    tQVFileStream s(file);
    s.OpenMode = 1;
    ASSERT_EQ(0, s.Open());
    Bytes a(60), b(60);
    iovec two[] = {{a.data(), a.size()}, {b.data(), b.size()}};
    // The file holds 100 of the 120 bytes asked for, so a gets 60, b gets the last 40, and the
    // call returns 100.
    EXPECT_EQ(100, s.ReadGathered(two, 2));
    EXPECT_TRUE(Bytes(b.begin(), b.begin() + 40) == Bytes(content.begin() + 60, content.end()));
}

TEST(FileStream, ReadsOfAFileOpenedForReadingMatchItsBytesWhereverTheyStart) {
    // Small reads one after another, seeks back and forth, and reads that begin in
    // what was read ahead and go on past it, of one or of several buffers.
    const std::string file = FreshDir() + "r.bin";
    const Bytes content = Pattern(20000, 5);
    WriteFileBytes(file, content);
    tQVFileStream s(file);
    s.OpenMode = 1;
    ASSERT_EQ(0, s.Open());
    EXPECT_EQ(20000, s.GetSize());
    auto expect = [&](std::size_t from, const Bytes& got) {
        return got == Bytes(content.begin() + static_cast<std::ptrdiff_t>(from),
                            content.begin() + static_cast<std::ptrdiff_t>(from + got.size()));
    };
    Bytes a(100), b(5000), c(3), d(7000), e(100);
    EXPECT_EQ(100, s.Read(a.data(), 100));
    EXPECT_TRUE(expect(0, a));
    EXPECT_EQ(5000, s.Read(b.data(), 5000));  // from the bytes read ahead on
    EXPECT_TRUE(expect(100, b));
    // Moving back to 4095 and then to 10 checks reads that start outside the bytes just read
    // ahead.
    s.SetPosition(4095);
    EXPECT_EQ(3, s.Read(c.data(), 3));
    EXPECT_TRUE(expect(4095, c));
    EXPECT_EQ(4098, s.GetPosition());
    s.SetPosition(10);
    iovec parts[] = {{c.data(), c.size()}, {d.data(), d.size()}};
    EXPECT_EQ(7003, s.ReadGathered(parts, 2));
    EXPECT_TRUE(expect(10, c));
    EXPECT_TRUE(expect(13, d));
    // Origin 1 counts from the current position, 10 + 3 + 7000 = 7013. Origin 2 counts from the
    // end, giving 20000 - 60 = 19940.
    EXPECT_EQ(7013, s.Seek(0, 1));
    EXPECT_EQ(20000 - 60, s.Seek(-60, 2));
    EXPECT_EQ(60, s.Read(e.data(), 100));  // up to the end
    EXPECT_TRUE(expect(20000 - 60, Bytes(e.begin(), e.begin() + 60)));
    // At the end of the file Read returns 0.
    EXPECT_EQ(0, s.Read(e.data(), 100));
}
