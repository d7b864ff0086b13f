/*
 * Holds an import's entries while the file is read, keeping a byte budget and settling the file's
 * character set. Add charges each record its bytes plus kEntryCost against used_, sorts name and
 * text into ASCII, UTF-8 or other, and converts at once when a byte-order mark has fixed UTF-8.
 * Records of UTF-8 read while the set is still open wait in pending_. Take ends the import: it
 * converts those records only if no other field turned up, then measures their names.
 */
#include "ImportedEntries.h"

#include "codes/uKRLDatabase.h"
#include "platform/core/Codepage.h"

#include <cstdio>

namespace kr {

namespace {

// Ascii means no byte at or above 0x80; Other stops at the first byte that breaks a sequence.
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
        // After E0 the next byte must be A0..BF (no overlong form), after ED 80..9F (no
        // surrogate), after F0 90..BF, and after F4 80..8F (nothing beyond U+10FFFF).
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
        // A lead byte without all its following bytes is Other: "\xC3" alone gives n = 1 and 0 + 1
        // >= 1.
        if (i + n >= s.size()) return tBytes::Other;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return tBytes::Other;
        }
        i += n + 1;
    }
    return high ? tBytes::Utf8 : tBytes::Ascii;
}

} // namespace

void tImportedEntries::RefuseTotal() {
    throw EExchangeError("The records of the file come to more than " + std::to_string(kMaxImport >> 20) +
                         " MB (with their texts, and " + std::to_string(kEntryCost) +
                         " bytes for each entry), more than the entries of a codes database can usefully hold.");
}

void tImportedEntries::RequireRoomFor(std::uint64_t records, std::uint64_t bytes) {
    // Three million empty records come to 3,000,000 * 64 = 192,000,000 bytes, above the
    // 134,217,728 of kMaxImport, so they are refused unread.
    if (records * (bytes + kEntryCost) > kMaxImport) RefuseTotal();
}

std::size_t tImportedEntries::Room() const {
    // Tested before subtracting so the unsigned value cannot wrap. With used_ 100 bytes short of
    // kMaxImport, Room is 36, below kMaxRecord, so the whole import is the limit.
    const std::size_t left = used_ + kEntryCost >= kMaxImport ? 0 : kMaxImport - used_ - kEntryCost;
    return left < kMaxRecord ? left : kMaxRecord;
}

bool tImportedEntries::TotalIsTheLimit() const { return Room() < kMaxRecord; }

void tImportedEntries::RefuseRecord(const std::string& where) const {
    // RefuseTotal does not return, so the one-record message comes only while Room is the full
    // kMaxRecord.
    if (TotalIsTheLimit()) RefuseTotal();
    throw EExchangeError(where + " takes more than " + std::to_string(kMaxRecord >> 20) +
                         " MB of the file, more than an import takes for one entry.");
}

void tImportedEntries::ToCodePage(const std::string& where, const char* part, std::string& text) const {
    std::string out;
    const std::uint32_t lacking = Utf8ToCp850Exact(text, out);
    if (lacking != 0) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(lacking));
        throw EExchangeError(where + ": the " + part + " holds the character " + code +
                             ", which an entry cannot hold (its characters are those of code page 850).");
    }
    // The text is replaced only once every character has converted.
    text = std::move(out);
}

// Cut, the name would become another entry's, or the same as another's.
void tImportedEntries::CheckNameLength(const std::string& where, const std::string& name) const {
    if (name.size() > tcKRLDatabase::kNameLength)
        throw EExchangeError(where + ": the name has " + std::to_string(name.size()) +
                             " characters; an entry's name holds at most " +
                             std::to_string(tcKRLDatabase::kNameLength) + ".");
}

void tImportedEntries::Add(const std::string& where, std::string name, std::string text, std::size_t bytes) {
    // Checked first, so a refused record adds nothing.
    if (bytes > Room()) RefuseRecord(where);
    const tBytes nameKind = Classify(name);
    const tBytes textKind = Classify(text);
    const bool utf8 = nameKind == tBytes::Utf8 || textKind == tBytes::Utf8;
    const char* const other = nameKind == tBytes::Other ? "name" : textKind == tBytes::Other ? "text" : nullptr;
    if (other && utf8_ == tUtf8::Yes)
        throw EExchangeError(where + ": the " + other +
                             " is not UTF-8 text, but the file begins with a UTF-8 byte-order mark; the file mixes "
                             "character sets.");
    // Once settled as No, later UTF-8 fields are neither converted nor deferred, and their names
    // are measured as code page 850 bytes.
    if (other) utf8_ = tUtf8::No;
    if (utf8 && utf8_ == tUtf8::Yes) {
        ToCodePage(where, "name", name);
        ToCodePage(where, "text", text);
    }
    // Until the file's character set is known, a name of UTF-8 is measured once it is.
    if (utf8 && utf8_ == tUtf8::Unknown)
        pending_.push_back({entries_.size(), where});
    else
        CheckNameLength(where, name);
    // Pending records count at their unconverted size.
    used_ += bytes + kEntryCost;
    entries_.push_back({std::move(name), std::move(text)});
}

tKRLExchange::tEntries tImportedEntries::Take() {
    for (const tPending& p : pending_) {
        tKRLImportEntry& e = entries_[p.entry];
        if (utf8_ == tUtf8::Unknown) {
            ToCodePage(p.where, "name", e.Name);
            ToCodePage(p.where, "text", e.Text);
        }
        CheckNameLength(p.where, e.Name);
    }
    pending_.clear();
    return std::move(entries_);
}

} // namespace kr
