#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace kr {

// A text that does not split into CSV records; the message gives the line where the
// record begins.
class ECSVFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A record that takes more of the text than its reader was allowed to read for it.
class ECSVRecordTooLong : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One record of a CSV text: its fields, the line (from 1) where it begins, and the
// bytes of the text it took, empty lines before it included.
struct tCSVRecord {
    std::size_t Line = 0;
    std::vector<std::string> Fields;
    std::size_t Bytes = 0;
};

// Splits delimited text into records, the way spreadsheets write it: fields joined by
// the separator, lines ended by CR LF, LF or CR; a field in double quotes may hold the
// separator, line breaks and double quotes written twice, and nothing may stand beside
// its quotes in the field, nor a double quote in a field that begins without one.
// Empty lines hold no record.
// The text comes in pieces from `source`, which fills a buffer and answers how many
// bytes it put there (0 at the end), so a text is never held whole.
class tCSVReader {
public:
    using tSource = std::function<std::size_t(char* buffer, std::size_t count)>;
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    tCSVReader(tSource source, char separator);

    // The next record; false at the end of the text. Raises ECSVFormatError for a
    // quote that is never closed or text outside a quoted field's quotes, and
    // ECSVRecordTooLong as soon as the record takes more than maxBytes of the text,
    // counting every field as the size of an empty
    // string more, so that neither long fields nor many empty ones pass the limit.
    bool Next(tCSVRecord& record, std::size_t maxBytes = kNoLimit);

private:
    int Peek();  // the next byte, -1 at the end
    void Skip() { ++at_; }
    std::size_t LineBreakAhead();  // its length, 0 when the next byte begins none

    tSource source_;
    char separator_;
    std::vector<char> buffer_;
    std::size_t at_ = 0, end_ = 0;
    bool ended_ = false;
    std::size_t line_ = 1;
};

// Every record of a whole text.
std::vector<tCSVRecord> SplitCSVRecords(const std::string& text, char separator);

} // namespace kr
