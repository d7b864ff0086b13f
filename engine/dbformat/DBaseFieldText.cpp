/*
 * Converts between dBase field bytes and values. Raw slices of a record buffer are cut out and
 * written back by offset and width, and field text is padded or parsed into logical, date, real,
 * block-number and 32-bit integer values. Parsers that take `trimmed` text expect the blanks
 * around it already removed. The date, real and integer parsers raise EConvertError on bad text,
 * while the block-number parser answers nullopt.
 */
#include "DBaseFieldText.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace kr {

std::string DBaseFieldRaw(const std::vector<std::uint8_t>& record, std::size_t offset, std::size_t width) {
    // An offset at or past the end gives the empty text, and a field straddling the end is cut
    // short: offset 10 and width 5 in a 12-byte record give 2 bytes.
    if (offset >= record.size()) return {};
    const std::size_t n = std::min(width, record.size() - offset);
    return std::string(reinterpret_cast<const char*>(record.data() + offset), n);
}

void PutDBaseFieldRaw(std::vector<std::uint8_t>& record, std::size_t offset, std::size_t width,
                      const std::string& text) {
    if (offset >= record.size()) return;
    // The copy is bounded by width, by the text and by the record's remaining bytes alike. A text
    // shorter than the field leaves the field's later bytes as they were.
    const std::size_t n = std::min({width, text.size(), record.size() - offset});
    std::copy_n(text.begin(), n, record.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string DBasePadRight(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string DBasePadLeft(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

bool DBaseLogicalFromText(const std::string& raw) {
    if (raw.empty()) return false;
    const char c = raw[0];
    return c == 'J' || c == 'T' || c == 'j' || c == 't';
}

std::string DBaseDateText(TDateTime date) {
    int y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

TDateTime DBaseDateFromText(const std::string& trimmed) {
    auto part = [&](std::size_t from, std::size_t len) {
        return StrToInt64(from < trimmed.size() ? trimmed.substr(from, len) : std::string());
    };
    const std::int64_t y = part(0, 4), m = part(4, 2), d = part(6, 2);
    if (!IsValidDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)))
        throw EConvertError("'" + trimmed + "' is not a valid date");
    return EncodeDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d));
}

long double DBaseRealFromText(const std::string& trimmed) {
    const char* first = trimmed.data();
    const char* last = first + trimmed.size();
    // std::from_chars accepts no leading '+', so one is skipped. A '+' followed by '-' is kept, so
    // such a text still fails. The parse does not depend on the locale.
    if (last - first > 1 && first[0] == '+' && first[1] != '-') ++first;
    long double v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    // Empty text, a parse error and trailing characters such as "1.5x" all raise.
    if (first == last || ec != std::errc() || end != last)
        throw EConvertError("'" + trimmed + "' is not a valid floating point value");
    return v;
}

std::optional<std::uint64_t> DBaseBlockNumberFromText(const std::string& raw) {
    // Blanks and zero bytes alone count as no block, 0. This return also keeps `first` below from
    // ever being npos.
    if (raw.find_first_not_of(std::string(" \0", 2)) == std::string::npos) return 0;
    const std::size_t first = raw.find_first_not_of(' ');
    const std::size_t last = raw.find_last_not_of(' ');
    const std::string digits = raw.substr(first, last + 1 - first);
    // Nineteen digits at most always fit 64 bits, since 9999999999999999999 is below 2^64, so
    // stoull cannot overflow. Inner blanks or zero bytes fail the digit check.
    if (digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoull(digits);
}

std::int32_t DBaseInt32FromText(const std::string& trimmed) {
    const std::int64_t v = StrToInt64(trimmed);
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw EConvertError("'" + trimmed + "' is not a valid integer value");
    return static_cast<std::int32_t>(v);
}

} // namespace kr
