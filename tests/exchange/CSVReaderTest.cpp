// Splitting CSV text as the export and spreadsheets write it.

#include "exchange/CSVReader.h"

#include <gtest/gtest.h>

using namespace kr;

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows Split(const std::string& text) {
    Rows rows;
    for (const tCSVRecord& r : SplitCSVRecords(text, ';')) rows.push_back(r.Fields);
    return rows;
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
        // a quote inside an unquoted field stays; text behind a closing quote is kept
        {"ab\"c;\"d\"e", {{"ab\"c", "de"}}},
        // bytes of the 8-bit character set pass unchanged
        {"K\x81" "che;\"\xE1\"", {{"K\x81" "che", "\xE1"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.text), c.rows) << c.text;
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
