#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace kr {

// A bounded string of capacity 255 in its stored form: the length byte, then 255
// places. The scrambled form keeps (256 - n) mod 256 in its length byte.
using tShortStringBytes = std::array<std::uint8_t, 256>;

// Column key of the scrambled column at `place` of a table with seed `seed`:
// (seed + place) / 2, halves rounded away from zero.
std::int32_t ScrambleColumnKey(std::int32_t seed, std::int32_t place);
// Key byte 0..99 from the column key and the database key.
std::uint8_t ScrambleKeyByte(std::int32_t columnKey, std::int32_t databaseKey);

// Scrambled form of text (cut to 255 characters): reversed, odd positions shifted
// down by the key byte, even positions negated.
tShortStringBytes ScrambleEncode(const std::string& text, std::uint8_t keyByte);
// Plain text of a scrambled form.
std::string ScrambleDecode(const tShortStringBytes& scrambled, std::uint8_t keyByte);

} // namespace kr
