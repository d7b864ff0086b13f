// The memo file: its header, level-1 blocks as written and read, level-0 text.

#include "StreamTestFiles.h"
#include "exchange/uDBStream.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace krtest;

namespace {

class DBaseMemoTest : public ScratchDir {};

// A hand-made memo file: the 23-byte header (next block `next`, level 0 marks 3 at 17),
// filled up to block 1, then `blocks` behind it.
Bytes MemoFile(std::uint8_t next, bool level0, const Bytes& blocks) {
    // The header is 4 + 4 + 9 + 1 + 3 + 2 = 23 bytes; byte 0 takes the next free block and byte 17
    // the level-0 mark, and padding to 512 puts the first appended block at block 1.
    Bytes b = Hex("00000000 00000000 4F4C44000000000000 00 000000 0200");
    b[0] = next;
    b[17] = level0 ? 3 : 0;
    b.resize(512, 0);
    Append(b, blocks);
    return b;
}

} // namespace

// Flushing a new table with a memo field writes only the 23-byte memo header, with the next free
// block at 1 and the table's base name from byte 8 on.
TEST_F(DBaseMemoTest, NewMemoFileAndItsFirstText) {
    const std::string memo = Path("ExpImp.DBT");
    tDBaseStream s(Path("ExpImp.DBF"), false, nullptr);
    s.AddField("Daten", dftMemo, 0, 0);
    s.Flush();
    EXPECT_EQ(ReadBytes(memo), Hex("01000000 00000000 457870496D70000000 00 000000 02 00"));

    // The first text goes into block 1 at offset 512: an 8-byte block header whose last four bytes
    // give the length (0x0A = 10, little-endian), then the text, 512 + 8 + 10 = 530 bytes. The
    // next free block moves to 2 and the record's memo field holds the block number right-aligned
    // in ten characters.
    s.Append();
    s.SetFieldValue(0, Variant::FromString("0123456789"));
    s.Flush();
    const Bytes b = ReadBytes(memo);
    ASSERT_EQ(b.size(), 530u);
    EXPECT_EQ(Slice(b, 0, 4), Hex("02000000"));
    EXPECT_EQ(Slice(b, 23, 489), Bytes(489, 0));
    EXPECT_EQ(Slice(b, 512, 18), Hex("FFFF0800 0A000000") + Ascii("0123456789"));
    EXPECT_EQ(Slice(s.RecordBuffer, 0, 10), Ascii("         1"));
}

TEST_F(DBaseMemoTest, BaseNameIsCutToNineCharacters) {
    tDBaseStream s(Path("LongTableName.dbf"), false, nullptr);
    s.AddField("TEXT", dftMemo, 0, 0);
    s.Flush();
    // A longer name keeps its first nine characters, followed by a zero byte at 17.
    EXPECT_EQ(Slice(ReadBytes(Path("LongTableName.dbt")), 8, 10), Ascii("LongTable") + Hex("00"));
}

TEST_F(DBaseMemoTest, TextsTakeWholeBlocksAndFollowEachOther) {
    tDBaseStream s(Path("b.dbf"), false, nullptr);
    s.AddField("TEXT", dftMemo, 0, 0);
    tDBaseDBTStream& memo = *s.Memo;
    const std::pair<std::size_t, std::uint32_t> cases[] = {
        // length, first block: 503 fills one block, 504 ends exactly at a block's end
        // and still takes a second, 505 takes two
        {503, 1}, {504, 2}, {505, 4}, {511, 6}, {1, 8}, {0, 0},
    };
    std::uint32_t next = 1;
    for (const auto& [length, block] : cases) {
        EXPECT_EQ(memo.WriteMemo(std::string(length, 'a')), block) << length;
        // A text with its 8-byte header takes (length + 8) / 512 + 1 blocks: 511 gives 519 / 512 +
        // 1 = 2 blocks, 6 and 7, so the next free block is 8. An empty text returns block 0 and
        // leaves NextBlock where it was.
        if (length > 0) next = block + static_cast<std::uint32_t>((length + 8) / 512 + 1);
        EXPECT_EQ(memo.NextBlock, next);
    }
    s.Flush();
    // Block 8 starts at 4096 and holds the 8-byte header and the one-character text; the empty
    // text after it adds nothing.
    EXPECT_EQ(ReadBytes(Path("b.dbt")).size(), 8u * 512 + 8 + 1);  // nothing behind the last text
    // The 505-character text runs from block 4 into block 5 and comes back whole.
    EXPECT_EQ(memo.ReadMemo(4), std::string(505, 'a'));
}

TEST_F(DBaseMemoTest, Level1BlockWithoutMarkerReadsEmpty) {
    // The records point at blocks 1 and 2; the memo file is level 1 (byte 17 is 0) with its next
    // block at 3.
    WriteBytes(Path("t.dbf"), DBaseTable(0x8B, {{"TEXT", 'M', 10}}, {"          1", "          2"}));
    // Block 1 is 8 + 2 + 502 = 512 bytes; block 2's header differs only in its third byte, and its
    // text is not returned.
    WriteBytes(Path("t.dbt"), MemoFile(3, false,
                                       Hex("FFFF0800 02000000") + Ascii("ok") + Bytes(502, 0) +
                                           Hex("FFFF0000 02000000") + Ascii("no")));
    tDBaseStream s(Path("t.dbf"), true, nullptr);
    s.GotoRecord(0);
    EXPECT_EQ(s.GetFieldValue(0), Variant::FromString("ok"));
    s.GotoRecord(1);
    EXPECT_EQ(s.GetFieldValue(0), Variant::FromString(""));
}

TEST_F(DBaseMemoTest, Level0TextRunsToTheEndOfTextByte) {
    // At level 0 a block has no header: a text ends at the first 0x1A byte after it, and one such
    // byte is enough.
    Bytes blocks = Ascii("AB") + Hex("1A1A") + Bytes(508, 0);  // block 1
    Append(blocks, Bytes(600, 'x'));                          // blocks 2 and 3
    Append(blocks, Hex("1A"));
    Append(blocks, Bytes(423, 0));
    Append(blocks, Ascii("no end"));                          // block 4, up to the end of the file
    // "no end" has no 0x1A and is read to the end of the file; record 4 points at block 5, past
    // the end of the file, and reads empty.
    WriteBytes(Path("old.dbt"), MemoFile(5, true, blocks));
    WriteBytes(Path("old.dbf"), DBaseTable(0x83, {{"TEXT", 'M', 10}},
                                           {"          1", "          2", "          4", "          5"}));
    tDBaseStream s(Path("old.dbf"), true, nullptr);
    // A 0x83 table whose memo file carries the level-0 mark reads as level 0.
    ASSERT_EQ(s.DBaseLevel, 0);
    ASSERT_NE(s.Memo, nullptr);
    const std::string expected[] = {"AB", std::string(600, 'x'), "no end", ""};
    for (std::uint32_t i = 0; i < 4; ++i) {
        s.GotoRecord(i);
        EXPECT_EQ(s.GetFieldValue(0), Variant::FromString(expected[i])) << i;
    }
}

TEST_F(DBaseMemoTest, Level0MemoFileTakesDBase3Text) {
    WriteBytes(Path("old.dbt"), MemoFile(2, true, Ascii("AB") + Hex("1A1A")));
    WriteBytes(Path("old.dbf"), DBaseTable(0x83, {{"TEXT", 'M', 10}}, {"          1"}));
    // false opens the existing table for writing: its records and memo blocks stay, and Append
    // adds after them.
    tDBaseStream s(Path("old.dbf"), false, nullptr);
    s.Append();
    // 511 characters and the two 0x1A bytes make 513, one more than a block, so the text takes
    // blocks 2 and 3.
    s.SetFieldValue(0, Variant::FromString(std::string(511, 'z')));
    EXPECT_EQ(Slice(s.RecordBuffer, 0, 10), Ascii("         2"));
    EXPECT_EQ(s.Memo->NextBlock, 4u);  // the text and its two end bytes need two blocks
    EXPECT_EQ(s.GetFieldValue(0), Variant::FromString(std::string(511, 'z')));
    const Bytes b = ReadBytes(Path("old.dbt"));
    EXPECT_EQ(Slice(b, 0, 4), Hex("04000000"));
    EXPECT_EQ(Slice(b, 512, 4), Ascii("AB") + Hex("1A1A"));  // the earlier text is untouched
    // Block 2 starts at 1024, so the two end bytes sit right after the 511th character.
    EXPECT_EQ(Slice(b, 1024 + 511, 2), Hex("1A1A"));
}
