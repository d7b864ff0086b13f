#pragma once

#include "platform/core/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kr {

// The texts that dBase fields hold inside a record, and the record bytes behind them.

// A field's bytes at offset..offset+width of the record data, as far as they lie
// inside it (a table whose descriptors claim more than its record length holds).
std::string DBaseFieldRaw(const std::vector<std::uint8_t>& record, std::size_t offset, std::size_t width);
// Copies the first `width` characters of text into the field (fewer when text is
// shorter), never past the end of the record data.
void PutDBaseFieldRaw(std::vector<std::uint8_t>& record, std::size_t offset, std::size_t width,
                      const std::string& text);

// Text left-justified, padded with blanks to width (longer text stays whole).
std::string DBasePadRight(const std::string& text, std::size_t width);
// Text right-justified, preceded by blanks to width (longer text stays whole).
std::string DBasePadLeft(const std::string& text, std::size_t width);

// L fields: true when the first byte is J, T, j or t.
bool DBaseLogicalFromText(const std::string& raw);
// D fields: eight digits YYYYMMDD.
std::string DBaseDateText(TDateTime date);
// Year, month and day from characters 1-4, 5-6 and 7-8 of the trimmed text;
// EConvertError when they are not numbers or form no valid date.
TDateTime DBaseDateFromText(const std::string& trimmed);
// N fields with decimals: dBase writes a "." whatever the desktop's language, so the
// text is read without the process's locale; EConvertError when it is no number.
long double DBaseRealFromText(const std::string& trimmed);
// The block number of a memo field's raw bytes: digits with blanks before or behind
// them; a field of blanks and zero bytes alone holds none (0). Anything else (a
// sign, letters, a zero byte or blank between the digits, more than 19 digits)
// answers nullopt: a number is never taken from part of the field.
std::optional<std::uint64_t> DBaseBlockNumberFromText(const std::string& raw);
// A whole number that must fit 32 bits signed (N fields without decimals, memo
// block numbers); EConvertError otherwise.
std::int32_t DBaseInt32FromText(const std::string& trimmed);

} // namespace kr
