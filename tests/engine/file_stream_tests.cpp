#include "EngineTestSupport.h"

#include "engine/uOSFileStream.h"
#include "platform/core/FileUtils.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace kr::test;

TEST(FileStream, CreateReplacesWithThePresetSize) {
    const std::string file = FreshDir() + "f.bin";
    WriteFileBytes(file, Bytes(5000, 0x55));
    tQVFileStream s(file);
    EXPECT_EQ(0u, s.Handle);
    s.OpenMode = 0;
    s.Access = 1;
    s.SetSize(2048);
    EXPECT_EQ(2048, s.GetSize());
    ASSERT_EQ(0, s.Open());
    EXPECT_EQ(2048, s.GetSize());
    EXPECT_EQ(3, s.Write("abc", 3));
    EXPECT_EQ(tQVFileStream::kAlreadyOpen, s.Open());
    EXPECT_EQ(3, s.GetPosition());  // the second open touched nothing
    EXPECT_EQ(0, s.Close());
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
    s.SetSize(3);  // read-only access: only the preset changes
    EXPECT_EQ(10, s.GetSize());
    EXPECT_EQ(3u, s.Size);
}

TEST(FileStream, AttributesAreNotCombined) {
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
    EXPECT_EQ(0, s.ReadObject(empty));
    TMemoryStream three;
    three.SetSize(3);
    EXPECT_EQ(0, s.ReadObject(three));
    EXPECT_EQ(0, three.Position());  // the memory stream's position does not move
    EXPECT_EQ(2, three.Memory()[1]);
    EXPECT_EQ(tQVFileStream::kShortTransfer, s.ReadObject(three));  // one byte left
}
