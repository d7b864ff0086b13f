// Splitting CSV text as the export and spreadsheets write it.

#include "exchange/CSVReader.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace kr;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows Split(const std::string& text) {
    Rows rows;
    for (const tCSVRecord& r : SplitCSVRecords(text, ';')) rows.push_back(r.Fields);
    return rows;
}

// A reader that gets the text `piece` bytes at a time.
tCSVReader PieceReader(const std::string& text, std::size_t piece, std::size_t& at) {
    return tCSVReader(
        [&text, piece, &at](char* buffer, std::size_t count) {
            const std::size_t n = std::min({piece, count, text.size() - at});
            text.copy(buffer, n, at);
            at += n;
            return n;
        },
        ';');
}

} // namespace

TEST(CSVReaderTest, SplitsRecordsAndFields) {
    const struct {
        std::string text;
        Rows rows;
    } cases[] = {
        {"", {}},
        {"\r\n\r\n", {}},
        {"ID;KEY\r\n7;\"Mail\"\r\n", {{"ID", "KEY"}, {"7", "Mail"}}},
        // no line end after the last line, LF and CR alone, an empty line between
        {"a;b\n\nc;d\re;f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        // empty fields, quoted and not
        {";\"\";", {{"", "", ""}}},
        // separators, doubled quotes and line breaks inside quotes
        {"1;\"a;b\";\"say \"\"hi\"\"\";\"l1\r\nl2\nl3\"\r\n2;x;y;z\r\n",
         {{"1", "a;b", "say \"hi\"", "l1\r\nl2\nl3"}, {"2", "x", "y", "z"}}},
        // bytes of the 8-bit character set pass unchanged
        {"K\x81" "che;\"\xE1\"", {{"K\x81" "che", "\xE1"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text), c.rows) << c.text;
        // Line ends and doubled quotes split between two pieces of the text read alike.
        for (std::size_t piece : {1, 2, 3}) {
            std::size_t at = 0;
            tCSVReader reader = PieceReader(c.text, piece, at);
            Rows rows;
            for (tCSVRecord r; reader.Next(r);) rows.push_back(r.Fields);
            EXPECT_EQ(rows, c.rows) << c.text << " in pieces of " << piece;
        }
    }
}

// A record may take only as many bytes of the text as its reader allows, counting
// the empty lines before it and the room of every field, so that neither a long
// field nor a great many empty ones are held.
TEST(CSVReaderTest, ARecordLongerThanAllowedIsNotRead) {
    const std::string text = "\r\n\r\nab;cd\r\n" + std::string(100000, 'x');
    std::size_t at = 0;
    tCSVReader reader = PieceReader(text, 4096, at);
    tCSVRecord r;
    ASSERT_TRUE(reader.Next(r, 4 + 7 + 2 * sizeof(std::string)));
    EXPECT_EQ(r.Fields, (std::vector<std::string>{"ab", "cd"}));
    EXPECT_EQ(r.Line, 3u);
    EXPECT_EQ(r.Bytes, 11u);
    EXPECT_THROW(reader.Next(r, 50000), ECSVRecordTooLong);
    EXPECT_LT(at, 50000u + 2 * 4096);  // read no further than the limit

    const std::string separators(100000, ';');
    at = 0;
    tCSVReader many = PieceReader(separators, 4096, at);
    EXPECT_THROW(many.Next(r, 1000 * sizeof(std::string)), ECSVRecordTooLong);
    EXPECT_LT(at, 1000u + 4096);
}

TEST(CSVReaderTest, RecordsKnowTheLineTheyBeginOn) {
    const auto records = SplitCSVRecords("h\r\n\"a\r\nb\";1\r\n\r\nc\r\n", ';');
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Line, 1u);
    EXPECT_EQ(records[1].Line, 2u);
    EXPECT_EQ(records[2].Line, 5u);
}

TEST(CSVReaderTest, AnOpenQuoteIsAnError) {
    try {
        SplitCSVRecords("h\r\n1;\"never closed\r\n2;x\r\n", ';');
        FAIL() << "no error";
    } catch (const ECSVFormatError& e) {
        EXPECT_STREQ(e.what(), "line 2: a quoted field is not closed");
    }
}

// A field is quoted whole or not at all: text beside the quotes, or a quote inside a
// field that begins without one, leaves no telling where the field ends.
TEST(CSVReaderTest, TextOutsideTheQuotesOfAFieldIsAnError) {
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"h\r\n2; 0; \"Mail; work\"; \"user; pw\"\r\n", "line 2, field 3: text outside the quotes of a quoted field"},
        {"h\r\n\r\nab\"c;d\r\n", "line 3, field 1: text outside the quotes of a quoted field"},
        {"h\r\n1;\"d\"e\r\n", "line 2, field 2: text outside the quotes of a quoted field"},
        {"h\r\n1;\"d\" \r\n", "line 2, field 2: text outside the quotes of a quoted field"},
    };
    for (const auto& c : cases) {
        for (std::size_t piece : {1, 2, 3, 4096}) {
            std::size_t at = 0;
            tCSVReader reader = PieceReader(c.text, piece, at);
            try {
                for (tCSVRecord r; reader.Next(r);) {
                }
                ADD_FAILURE() << c.text << ": no error";
            } catch (const ECSVFormatError& e) {
                EXPECT_STREQ(e.what(), c.error) << c.text << " in pieces of " << piece;
            }
        }
    }
}
