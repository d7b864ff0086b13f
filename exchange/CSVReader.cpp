#include "CSVReader.h"

namespace kr {

std::vector<tCSVRecord> SplitCSVRecords(const std::string& text, char separator) {
    std::vector<tCSVRecord> records;
    tCSVRecord record;
    std::string field;
    bool fieldStarted = false;  // the current line holds something, so it is a record
    std::size_t line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();

    auto endField = [&] {
        record.Fields.push_back(field);
        field.clear();
    };
    auto endRecord = [&] {
        if (fieldStarted) {
            endField();
            records.push_back(std::move(record));
        }
        record = tCSVRecord();
        fieldStarted = false;
    };
    auto lineBreakAt = [&](std::size_t at) -> std::size_t {  // its length, 0 when none
        if (text[at] == '\r') return at + 1 < n && text[at + 1] == '\n' ? 2 : 1;
        return text[at] == '\n' ? 1 : 0;
    };

    while (i < n) {
        if (!fieldStarted) record.Line = line;
        const char c = text[i];
        if (const std::size_t br = lineBreakAt(i)) {
            endRecord();
            i += br;
            ++line;
            continue;
        }
        fieldStarted = true;
        if (c == separator) {
            endField();
            ++i;
        } else if (c == '"' && field.empty()) {
            // A quoted part runs to the next single quote; what follows it up to the
            // separator belongs to the field as it stands.
            ++i;
            for (;;) {
                if (i >= n)
                    throw ECSVFormatError("line " + std::to_string(record.Line) + ": a quoted field is not closed");
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (const std::size_t br = lineBreakAt(i)) {
                    field.append(text, i, br);
                    i += br;
                    ++line;
                    continue;
                }
                field += text[i++];
            }
        } else {
            field += c;
            ++i;
        }
    }
    endRecord();
    return records;
}

} // namespace kr
