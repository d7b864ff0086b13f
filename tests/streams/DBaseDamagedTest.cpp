// Damaged tables, memo files and index directories end in the platform's exceptions,
// never in a read or write outside a buffer.

#include "StreamTestFiles.h"
#include "exchange/uDBStream.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace kr;
using namespace krtest;

namespace {

class DBaseDamagedTest : public ScratchDir {};

// Opens the table and reads every field of every record.
void ReadAll(const std::string& file) {
    // Opens the table read-only and reads every field of every record, so each check along the
    // read path gets its chance to raise.
    tDBaseStream s(file, true, nullptr);
    for (std::uint32_t r = 0; r < s.RecordCount; ++r) {
        s.GotoRecord(r);
        for (std::int32_t f = 0; f < s.FieldCount; ++f) s.GetFieldValue(f);
    }
}

// Every table built through this helper starts with the byte 0x8B.
Bytes Table(const std::vector<FieldSpec>& fields, const std::vector<std::string>& records) {
    return DBaseTable(0x8B, fields, records);
}

// Stores v little-endian at at and at+1, so 60000 (0xEA60) becomes 0x60 followed by 0xEA. b is
// taken by value, so nested calls work on a copy and leave the caller's bytes unchanged.
Bytes SetWord(Bytes b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    return b;
}

// Returns a copy cut to its first n bytes.
Bytes Truncated(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// A memo header of 512 bytes: 23 given bytes followed by 489 zeros.
Bytes MemoHeader() { return Hex("05000000 00000000 6D0000000000000000 00 000000 0200") + Bytes(489, 0); }

} // namespace

TEST_F(DBaseDamagedTest, DamagedFilesRaiseThePlatformsErrors) {
    // Each record string begins with the record's leading byte, here a blank, followed by 5
    // characters of NAME and 4 of NUM, 10 bytes in all.
    const Bytes good = Table({{"NAME", 'C', 5}, {"NUM", 'N', 4}}, {" abc    12", " def    34"});
    Bytes countPastEnd = good;
    // Byte 4 is the low byte of the record count, now 9 while the file holds only 2 records.
    countPastEnd[4] = 9;
    // 6433 bytes: the 32-byte header, 200 descriptors of 32 bytes, and one more byte.
    Bytes manyFields(32 + 32 * 200 + 1, 0);  // claims 200 descriptors of 1 byte each
    manyFields[0] = 0x03;
    manyFields[4] = 1;
    // Header length 6433 goes at offset 8, and record length 201 at offset 10: one leading byte
    // plus 200 fields of 1 byte.
    manyFields = SetWord(SetWord(manyFields, 8, 32 + 32 * 200 + 1), 10, 201);
    for (int i = 0; i < 200; ++i) {
        // Each descriptor gets the name F at its offset 0, the type C at 11 and the length 1 at
        // 16.
        manyFields[32 + 32 * i] = 'F';
        manyFields[32 + 32 * i + 11] = 'C';
        manyFields[32 + 32 * i + 16] = 1;
    }
    struct Case {
        const char* what;
        Bytes table;
        Bytes memo;  // none when empty
        // false marks files that must be read to the end without any exception.
        bool throws;
    } cases[] = {
        {"truncated header", Truncated(good, 20), {}, true},
        {"header alone, as a new table leaves it", Hex("8B 7C0105 00000000 0000 0100") + Bytes(20, 0), {}, true},
        {"truncated descriptors", Truncated(good, 70), {}, true},
        {"truncated record", Truncated(good, good.size() - 3), {}, true},
        {"record count past the end", countPastEnd, {}, true},
        {"header length past the end", SetWord(good, 8, 60000), {}, true},
        {"record length 0", SetWord(good, 10, 0), {}, true},
        {"record length shorter than the fields", SetWord(good, 10, 3), {}, false},
        {"more than 128 descriptors", manyFields + Ascii(std::string(201, ' ')), {}, false},
        {"number that is no number", Table({{"NUM", 'N', 4}}, {" 1x2 "}), {}, true},
        {"number beyond 32 bits", Table({{"NUM", 'N', 11}}, {" 99999999999"}), {}, true},
        {"date that is no date", Table({{"DAY", 'D', 8}}, {" 20241341"}), {}, true},
        {"date of letters", Table({{"DAY", 'D', 8}}, {" 2024AB01"}), {}, true},
        {"memo block past the end", Table({{"TEXT", 'M', 10}}, {" " "       999"}), MemoHeader(), true},
        {"memo length past the end", Table({{"TEXT", 'M', 10}}, {"          1"}),
         MemoHeader() + Hex("FFFF0800 FFFFFF7F") + Ascii("short"), true},
        {"memo file shorter than its header", Table({{"TEXT", 'M', 10}}, {"          1"}), Hex("0500"), true},
        {"memo block number that is no number", Table({{"TEXT", 'M', 10}}, {"        1x"}), MemoHeader(), true},
    };
    // Any bad.DBT from an earlier case is removed first, so a case without a memo never reads the
    // previous case's memo file.
    for (const Case& c : cases) {
        const std::string file = Path("bad.dbf");
        WriteBytes(file, c.table);
        std::filesystem::remove(Path("bad.DBT"));
        if (!c.memo.empty()) WriteBytes(Path("bad.DBT"), c.memo);
        if (c.throws)
            EXPECT_THROW(ReadAll(file), EPlatformError) << c.what;
        else
            EXPECT_NO_THROW(ReadAll(file)) << c.what;
    }
}

TEST_F(DBaseDamagedTest, FieldListStopsAt128AndAtTheTerminator) {
    // The same 200 descriptors with a record count of 0, of which only the first 128 become
    // fields.
    Bytes many(32 + 32 * 200 + 1, 0);
    many[0] = 0x03;
    many = SetWord(SetWord(many, 8, 32 + 32 * 200 + 1), 10, 201);
    for (int i = 0; i < 200; ++i) {
        many[32 + 32 * i] = 'F';
        many[32 + 32 * i + 11] = 'C';
        many[32 + 32 * i + 16] = 1;
    }
    WriteBytes(Path("many.dbf"), many);
    EXPECT_EQ(tDBaseStream(Path("many.dbf"), true, nullptr).FieldCount, 128);

    // Another writer's header: two descriptors, the terminator, then 31 more bytes that
    // the header length counts; the record begins behind them.
    Bytes extra = DBaseTable(0x03, {{"A", 'C', 2}, {"B", 'C', 2}}, {});
    // One record. The header length 128 is 32 for the header, 2 × 32 for the descriptors, 1 for
    // the terminator and 31 for the extra bytes.
    extra[4] = 1;
    extra = SetWord(extra, 8, 97 + 31);
    Append(extra, Bytes(31, 'Z'));
    // The record is the leading blank, then A = ab and B = cd.
    Append(extra, Ascii(" abcd"));
    WriteBytes(Path("extra.dbf"), extra);
    tDBaseStream s(Path("extra.dbf"), true, nullptr);
    ASSERT_EQ(s.FieldCount, 2);
    // DataStart follows the header length, not the end of the descriptors at 97.
    EXPECT_EQ(s.DataStart, 128u);
    s.GotoRecord(0);
    EXPECT_EQ(s.GetFieldValue(1), Variant::FromString("cd"));
}

// A zero-byte file opened read-only leaves the stream with no records. Reading record 0 gives an
// empty value instead of raising, while Append raises EStreamError.
TEST_F(DBaseDamagedTest, EmptyTableFileReadsAsNoFile) {
    WriteBytes(Path("zero.dbf"), {});
    tDBaseStream s(Path("zero.dbf"), true, nullptr);
    EXPECT_EQ(s.Status, 3);
    EXPECT_EQ(s.RecordCount, 0u);
    s.GotoRecord(0);
    EXPECT_TRUE(s.GetFieldValue(0).IsEmpty());
    EXPECT_THROW(s.Append(), EStreamError);
}

TEST_F(DBaseDamagedTest, DamagedIndexDirectoryRaisesFromTheConstructor) {
    // Only this test passes 1 as DBaseTable's last argument. Opening x.dbf then reads x.mdx beside
    // it, as the expected throws below show.
    const Bytes table = DBaseTable(0x03, {{"NAME", 'C', 10}}, {" abc       "}, 1);
    Bytes header(544, 0);
    header[0] = 2;
    header[4] = 'x';
    header[26] = 0x20;
    header[28] = 1;
    Bytes entry(32, 0);
    entry[0] = 200;  // page 200 lies far behind the end
    entry[4] = 'T';
    // Three ways the directory reaches past the end of its file: the header is cut to 300 of its
    // 544 bytes, an entry names page 200 with only 1024 bytes of pages behind it, or the word at
    // offset 28 is raised to 60000.
    const std::pair<const char*, Bytes> cases[] = {
        {"shorter than its header", Truncated(header, 300)},
        {"tag page past the end", header + entry + Bytes(1024, 0)},
        {"entries past the end", SetWord(header, 28, 60000)},
    };
    for (const auto& [what, mdx] : cases) {
        WriteBytes(Path("x.dbf"), table);
        WriteBytes(Path("x.mdx"), mdx);
        // The exception comes from the constructor itself, before any record is read.
        EXPECT_THROW(tDBaseStream(Path("x.dbf"), true, nullptr), EStreamError) << what;
    }
}
