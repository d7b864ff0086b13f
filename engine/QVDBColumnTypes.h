#pragma once

#include <cstdint>
#include <string>

namespace kr {

// The 25 column types; the number is the type's place in the code run below.
enum tQVDBColumnType : std::uint32_t {
    qtEndMarker = 0,  // "RE", the end marker's type
    qtSI = 1,         // signed 8-bit
    qtIN = 2,         // signed 16-bit
    qtLI = 3,         // signed 32-bit
    qtBY = 4,         // unsigned 8-bit
    qtWO = 5,         // unsigned 16-bit
    qtLW = 6,         // unsigned 32-bit
    qtLA = 7,         // unsigned 32-bit, autoincrement
    qtSN = 8,         // 32-bit real
    qtRE = 9,         // 64-bit real
    qtDO = 10,        // 64-bit real
    qtEX = 11,        // 80-bit real
    qtST = 12,        // bounded string (length byte + size places)
    qtCS = 13,        // zero-terminated text in size bytes
    qtCH = 14,        // character(s)
    qtAS = 15,        // reference to text elsewhere; carried unchanged
    qtSC = 16,        // bounded string, kept scrambled in the stored row
    qtBL = 17,        // Boolean, 1 byte
    qtBB = 18,        // Boolean, 1 byte
    qtWB = 19,        // Boolean, 2 bytes
    qtLB = 20,        // Boolean, 4 bytes
    qtVA = 21,        // signed 64-bit
    qtCO = 22,        // currency
    qtCU = 23,        // 80-bit real in an 11-byte field
    qtDT = 24,        // no reading of its own
};

constexpr std::uint32_t kQVDBColumnTypeCount = 25;

// The two-letter codes of the types 0 to 24, one run of 50 characters.
inline constexpr char kQVDBColumnCodes[] = "RESIINLIBYWOLWLASNREDOEXSTCSCHASSCBLBBWBLBVACOCUDT";

// The code of a type ("??" for a number above 24).
std::string ColumnTypeCode(std::uint32_t columnType);
// The type of a stored code: the last of the 25 entries that matches ("RE" is 9);
// -1 when none matches.
std::int32_t ColumnTypeFromCode(const char code[2]);
// Fixed size of a type, or the given size where the type takes it (an "ST" is cut
// to 255).
std::uint32_t ColumnTypeSize(std::uint32_t columnType, std::uint32_t givenSize);
// Unsigned integer types: "BY", "WO", "LW", "LA".
bool ColumnTypeIsUnsigned(std::uint32_t columnType);

} // namespace kr
