#include "ImportedEntries.h"

#include "codes/uKRLDatabase.h"
#include "platform/core/Codepage.h"

#include <cstdio>

namespace kr {

namespace {

enum class tBytes { Ascii, Utf8, Other };

// Whether the bytes beyond ASCII of a text all form UTF-8 sequences (shortest
// forms, no surrogates, nothing beyond U+10FFFF).
tBytes Classify(const std::string& s) {
    bool high = false;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        high = true;
        std::size_t n = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the range of the byte after the lead
        if (c >= 0xC2 && c <= 0xDF) n = 1;
        else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else
            return tBytes::Other;
        if (i + n >= s.size()) return tBytes::Other;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return tBytes::Other;
        }
        i += n + 1;
    }
    return high ? tBytes::Utf8 : tBytes::Ascii;
}

// The code point of the UTF-8 sequence at `i`, which Classify found whole; i moves past it.
std::uint32_t NextCodePoint(const std::string& s, std::size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    const std::size_t n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
    std::uint32_t cp = c & (0x3F >> n);
    for (std::size_t k = 0; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    return cp;
}

} // namespace

void tImportedEntries::RefuseTotal() {
    throw EExchangeError("The records of the file come to more than " + std::to_string(kMaxImport >> 20) +
                         " MB (with their texts, and " + std::to_string(kEntryCost) +
                         " bytes for each entry), more than the entries of a codes database can usefully hold.");
}

void tImportedEntries::RequireRoomFor(std::uint64_t records, std::uint64_t bytes) {
    if (records * (bytes + kEntryCost) > kMaxImport) RefuseTotal();
}

std::size_t tImportedEntries::Room() const {
    const std::size_t left = used_ + kEntryCost >= kMaxImport ? 0 : kMaxImport - used_ - kEntryCost;
    return left < kMaxRecord ? left : kMaxRecord;
}

bool tImportedEntries::TotalIsTheLimit() const { return Room() < kMaxRecord; }

void tImportedEntries::RefuseRecord(const std::string& where) const {
    if (TotalIsTheLimit()) RefuseTotal();
    throw EExchangeError(where + " takes more than " + std::to_string(kMaxRecord >> 20) +
                         " MB of the file, more than an import takes for one entry.");
}

std::string tImportedEntries::ToCodePage(const std::string& where, const char* part, const std::string& text) {
    const tBytes kind = Classify(text);
    if (kind == tBytes::Ascii) return text;
    if (utf8_ == tUtf8::Unknown) utf8_ = kind == tBytes::Utf8 ? tUtf8::Yes : tUtf8::No;
    if (utf8_ == tUtf8::No) return text;
    if (kind != tBytes::Utf8)
        throw EExchangeError(where + ": the " + part +
                             " is not UTF-8 text, but the file's text before it is; the file mixes character sets.");
    const std::string out = ConvertCodepage(text, "UTF-8", kProgramCodepage, '?', false);
    // One byte of code page 850 for each character: a '?' where the text has none
    // marks a character the code page lacks.
    std::size_t i = 0;
    for (const char c : out) {
        const std::uint32_t cp = NextCodePoint(text, i);
        if (c == '?' && cp != '?') {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            throw EExchangeError(where + ": the " + part + " holds the character " + code +
                                 ", which an entry cannot hold (its characters are those of code page 850).");
        }
    }
    return out;
}

void tImportedEntries::Add(const std::string& where, std::string name, std::string text, std::size_t bytes) {
    if (bytes > Room()) RefuseRecord(where);
    name = ToCodePage(where, "name", name);
    text = ToCodePage(where, "text", text);
    // Cut, the name would become another entry's, or the same as another's.
    if (name.size() > tcKRLDatabase::kNameLength)
        throw EExchangeError(where + ": the name has " + std::to_string(name.size()) +
                             " characters; an entry's name holds at most " +
                             std::to_string(tcKRLDatabase::kNameLength) + ".");
    used_ += bytes + kEntryCost;
    entries_.push_back({std::move(name), std::move(text)});
}

} // namespace kr
