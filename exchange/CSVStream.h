#pragma once

#include "DBStream.h"

#include <string>
#include <string_view>
#include <vector>

namespace kr {

// Writes delimited text: a header line with the field names, then one line per record,
// every line ended by CR LF. It only writes.
class tCSVStream : public tDBStream {
public:
    tCSVStream(const std::string& FileName, bool ReadOnly, TDBStatusEvent OnStatus);
    ~tCSVStream() override;

    void WriteHeader() override {}
    void WriteFieldDefs() override;
    Variant GetFieldValue(std::int32_t Index) override;
    void SetFieldValue(std::int32_t Index, const Variant& Value) override;

    void NewRecord();
    void PostRecord();

    char Separator = '\0';
    bool WithHeader = true;

private:
    std::vector<std::string> values_;  // the record's values as written
    std::string line_;                 // the line being written, kept for its memory
    std::string memo_;                 // a memo's text on its way, kept for its memory
};

// A text between double quotes, each double quote inside written twice.
std::string CSVQuoted(const std::string& text);
// The same, added to the end of `out`.
void AppendCSVQuoted(std::string& out, std::string_view text);

} // namespace kr
