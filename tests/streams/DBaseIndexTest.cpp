// The index directory: tags read from a directory built byte by byte.

#include "StreamTestFiles.h"
#include "exchange/uDBStream.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace krtest;

namespace {

// Fixture on ScratchDir; WriteTable puts a one-field table with a single record into the test's
// directory, so each test only has to add the index directory file beside it.
class DBaseIndexTest : public ScratchDir {
protected:
    // A table whose header announces an index directory (byte 28 = 1).
    void WriteTable(const std::string& name, std::uint8_t indexFlag = 1) {
        // The record " abc       " is the flag byte plus ten characters, the width of NAME;
        // indexFlag lands in header byte 28, and the last test shows that 0 there keeps the
        // directory file from being opened.
        WriteBytes(Path(name), DBaseTable(0x03, {{"NAME", 'C', 10}}, {" abc       "}, indexFlag));
    }
};

// Directory header for table `base` with `count` tag entries behind it.
Bytes MdxHeader(const std::string& base, std::uint8_t count) {
    // The header is 544 bytes, so the first tag entry appended behind it starts at 544. The next
    // test's cases show a directory gives no tags unless byte 0 is 2, the name at byte 4 matches
    // the table's base name in its letter case, and byte 26 is 0x20. Byte 28 says how many entries
    // are read.
    Bytes b(544, 0);
    b[0] = 2;
    std::copy(base.begin(), base.end(), b.begin() + 4);
    b[26] = 0x20;
    b[28] = count;
    return b;
}

// Each entry is 32 bytes, the 0x20 the header announces. Byte 0 is the page of its tag header, the
// name starts at byte 4, and byte 15 is the key format, which the first test expects to read 0x10
// as 1 and 0x00 as 0.
Bytes TagEntry(std::uint8_t page, const std::string& name, std::uint8_t keyFormat) {
    Bytes e(32, 0);
    e[0] = page;
    std::copy(name.begin(), name.end(), e.begin() + 4);
    e[15] = keyFormat;
    return e;
}

// A tag header page of 512 bytes (the reader takes 1025 from its start).
Bytes TagPage(char keyType, std::uint8_t unique, const std::string& key, const std::string& second,
              std::size_t size = 1024) {
    // Pages count in 512 bytes, so page 2 starts at 1024, and the default size covers two pages.
    // Byte 9 holds the key type letter, 23 the unique flag, 24 the key expression and 763 the
    // second expression.
    Bytes p(size, 0);
    p[9] = static_cast<std::uint8_t>(keyType);
    p[23] = unique;
    std::copy(key.begin(), key.end(), p.begin() + 24);
    std::copy(second.begin(), second.end(), p.begin() + 763);
    return p;
}

// Three entries (the second unnamed) at 544, 576 and 608; pages 2, 4 and 6.
Bytes ThreeTagDirectory(const std::string& base) {
    Bytes b = MdxHeader(base, 3);
    Append(b, TagEntry(2, "BYNAME", 0x10));
    Append(b, TagEntry(4, "", 0x10));
    Append(b, TagEntry(6, "BYDATE", 0x00));
    Append(b, TagEntry(8, "NOTREAD", 0x10));  // a fourth entry beyond the count
    // Pads the four entries (544 + 4 × 32 = 672 bytes) to 1024, where page 2 begins; the pages
    // then land at 1024, 2048 and 3072, and the last is 1025 bytes long so the reader's 1025-byte
    // read stays inside the file.
    b.resize(1024, 0);
    Append(b, TagPage('C', 1, "NAME+DTOS(BIRTH)", "A.AND.B"));
    Append(b, TagPage('N', 0, "", ""));
    Append(b, TagPage('D', 0, "BIRTH", "", 1025));
    return b;
}

} // namespace

TEST_F(DBaseIndexTest, ReadsTheTagsOfTheDirectory) {
    WriteTable("People.dbf");
    WriteBytes(Path("People.mdx"), ThreeTagDirectory("People"));
    tDBaseStream s(Path("People.dbf"), true, nullptr);
    ASSERT_NE(s.Mdx, nullptr);
    // Three entries are counted but the unnamed one is not taken, so two tags come back and BYDATE
    // moves up to index 1.
    ASSERT_EQ(s.IndexCount, 2);
    const tDBaseIndexStream& name = *s.Indexes[0];
    EXPECT_EQ(name.Name, "BYNAME");
    EXPECT_EQ(name.KeyType, dftText);
    EXPECT_EQ(name.KeyFormat, 1);
    EXPECT_TRUE(name.Unique);
    // The key expression is split at '+' into its parts.
    ASSERT_EQ(name.KeyParts->Count(), 2);
    EXPECT_EQ(name.KeyParts->Get(0), "NAME");
    EXPECT_EQ(name.KeyParts->Get(1), "DTOS(BIRTH)");
    // The second expression "A.AND.B" is expected back with its dots as blanks.
    EXPECT_EQ(name.SecondExpression, "A AND B");
    const tDBaseIndexStream& date = *s.Indexes[1];
    EXPECT_EQ(date.Name, "BYDATE");
    EXPECT_EQ(date.KeyType, dftDate);
    EXPECT_EQ(date.KeyFormat, 0);
    EXPECT_FALSE(date.Unique);
    EXPECT_EQ(date.KeyParts->Get(0), "BIRTH");
    EXPECT_EQ(s.Indexes[2], nullptr);
}

TEST_F(DBaseIndexTest, DirectoryOfAnotherTableGivesNoTags) {
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t byte;
        const char* base;
    } cases[] = {
        {"letter case of the name counts", 0, 2, "PEOPLE"},
        {"byte 0 is not 2", 0, 3, "People"},
        {"entry size is not 0x20", 26, 0x10, "People"},
    };
    for (const Case& c : cases) {
        WriteTable("People.dbf");
        Bytes mdx = ThreeTagDirectory(c.base);
        // The first case rewrites byte 0 with the 2 it already holds, so only the upper-case base
        // name differs from a good directory. In all three the directory file is still opened but
        // yields no tags.
        mdx[c.at] = c.byte;
        WriteBytes(Path("People.mdx"), mdx);
        tDBaseStream s(Path("People.dbf"), true, nullptr);
        EXPECT_NE(s.Mdx, nullptr) << c.what;
        EXPECT_EQ(s.IndexCount, 0) << c.what;
    }
}

TEST_F(DBaseIndexTest, DirectoryIsOpenedOnlyWhenAnnouncedAndPresent) {
    WriteTable("a.dbf", 0);
    WriteBytes(Path("a.mdx"), ThreeTagDirectory("a"));
    // Flag 0: a.mdx lies beside the table yet is not opened.
    EXPECT_EQ(tDBaseStream(Path("a.dbf"), true, nullptr).Mdx, nullptr);
    // Flag 1 without a b.mdx beside the table: no directory and no tags.
    WriteTable("b.dbf", 1);
    tDBaseStream s(Path("b.dbf"), true, nullptr);
    EXPECT_EQ(s.Mdx, nullptr);
    EXPECT_EQ(s.IndexCount, 0);
}
