#include "CSVStream.h"

#include "platform/core/BoundedString.h"

namespace kr {

namespace {
const char kLineEnd[] = "\r\n";
}

std::string CSVQuoted(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

tCSVStream::tCSVStream(const std::string& FileName, bool ReadOnly, TDBStatusEvent OnStatus) {
    Create(FileName, ReadOnly, std::move(OnStatus));
    Values = std::make_unique<TStringList>();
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
    if (Index < 0 || Index >= FieldCount || Index >= Values->Count()) return;
    std::string text;
    switch (Fields[static_cast<std::size_t>(Index)]->FieldType) {
    case dftText:
        // The text is cut, never its closing quote.
        text = CSVQuoted(Bounded(Value.ToString()));
        break;
    case dftNumber:
        text = Value.ToString();
        break;
    case dftLogical:
        text = Value.ToBool() ? "\"T\"" : "\"F\"";
        break;
    case dftMemo: {
        std::string memo = Value.ToString();
        for (char& c : memo)
            if (static_cast<unsigned char>(c) < 32) c = ' ';
        text = CSVQuoted(memo);
        break;
    }
    default:
        return;  // D fields stay empty
    }
    Values->Put(Index, text);
}

void tCSVStream::NewRecord() {
    WriteHeaderOnce();
    Values->Clear();
    for (std::int32_t i = 0; i < FieldCount; ++i) Values->Add(std::string());
}

void tCSVStream::PostRecord() {
    BeforePost();
    std::string line;
    for (std::int32_t i = 0; i < Values->Count(); ++i) {
        if (i > 0) line += Separator;
        line += Values->Get(i);
    }
    line += kLineEnd;
    File().WriteBuffer(line.data(), line.size());
}

} // namespace kr
