#pragma once

#include <cstddef>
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

// One record of a CSV text: its fields, and the line (from 1) where it begins.
struct tCSVRecord {
    std::size_t Line = 0;
    std::vector<std::string> Fields;
};

// Splits delimited text into records, the way spreadsheets write it: fields joined by
// the separator, lines ended by CR LF, LF or CR; a field in double quotes may hold the
// separator, line breaks and double quotes written twice. Empty lines hold no record.
// Raises ECSVFormatError for a quote that is never closed.
std::vector<tCSVRecord> SplitCSVRecords(const std::string& text, char separator);

} // namespace kr
