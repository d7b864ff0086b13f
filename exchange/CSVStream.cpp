#include "CSVStream.h"

namespace kr {

namespace {
const char kLineEnd[] = "\r\n";

// The text of a value: a String's where it stands, any other's converted into `converted`.
const std::string& TextOf(const Variant& value, std::string& converted) {
    if (const std::string* text = value.StringValue()) return *text;
    return converted = value.ToString();
}
} // namespace

void AppendCSVQuoted(std::string& out, std::string_view text) {
    out += '"';
    // The runs between quotes go over whole.
    std::size_t from = 0;
    for (std::size_t quote; (quote = text.find('"', from)) != std::string_view::npos; from = quote + 1) {
        out.append(text.substr(from, quote + 1 - from));
        out += '"';
    }
    out.append(text.substr(from));
    out += '"';
}

std::string CSVQuoted(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    AppendCSVQuoted(out, text);
    return out;
}

tCSVStream::tCSVStream(const std::string& FileName, bool ReadOnly, TDBStatusEvent OnStatus) {
    Create(FileName, ReadOnly, std::move(OnStatus));
}

tCSVStream::~tCSVStream() = default;

void tCSVStream::WriteFieldDefs() {
    File().SetPosition(0);
    if (!WithHeader) return;
    for (std::int32_t i = 0; i < FieldCount; ++i) {
        std::string part = i == 0 ? std::string() : std::string(1, Separator);
        part += Fields[static_cast<std::size_t>(i)]->Name;
        File().WriteBuffer(part.data(), part.size());
    }
    File().WriteBuffer(kLineEnd, 2);
}

Variant tCSVStream::GetFieldValue(std::int32_t) { return Variant(); }

void tCSVStream::SetFieldValue(std::int32_t Index, const Variant& Value) {
    if (Index < 0 || Index >= FieldCount || static_cast<std::size_t>(Index) >= values_.size()) return;
    // Made in the value's own text, which keeps its memory from one record to the next.
    std::string& text = values_[static_cast<std::size_t>(Index)];
    std::string converted;
    switch (Fields[static_cast<std::size_t>(Index)]->FieldType) {
    case dftText:
        // The text is cut, never its closing quote.
        text.clear();
        AppendCSVQuoted(text, std::string_view(TextOf(Value, converted)).substr(0, 255));
        break;
    case dftNumber:
        text = Value.ToString();
        break;
    case dftLogical:
        text = Value.ToBool() ? "\"T\"" : "\"F\"";
        break;
    case dftMemo: {
        std::string& memo = memo_;
        memo = TextOf(Value, converted);
        // Written as a plain store for every byte, so that the compiler can do many at once.
        for (char& c : memo) c = static_cast<unsigned char>(c) < 32 ? ' ' : c;
        text.clear();
        AppendCSVQuoted(text, memo);
        break;
    }
    default:
        return;  // D fields stay empty
    }
}

void tCSVStream::NewRecord() {
    WriteHeaderOnce();
    // Emptied in place, the values keep their memory from one record to the next.
    values_.resize(static_cast<std::size_t>(FieldCount < 0 ? 0 : FieldCount));
    for (std::string& v : values_) v.clear();
}

void tCSVStream::PostRecord() {
    BeforePost();
    std::string& line = line_;
    line.clear();
    for (std::size_t i = 0; i < values_.size(); ++i) {
        if (i > 0) line += Separator;
        line += values_[i];
    }
    line += kLineEnd;
    File().WriteBuffer(line.data(), line.size());
}

} // namespace kr
