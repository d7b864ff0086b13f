/*
 * Derives a key byte for each scrambled column and turns text into and back from a reversed
 * 256-byte bounded-string form. ScrambleColumnKey feeds ScrambleKeyByte, and the same key byte
 * must go to both ScrambleEncode and ScrambleDecode.
 */
#include "engine/QVDBScrambler.h"

namespace kr {

std::int32_t ScrambleColumnKey(std::int32_t seed, std::int32_t place) {
    // The sum wraps in 32 bits. Example: 7 gives 4, and -7 gives -4.
    const auto s = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(place));
    const std::int64_t s64 = s;
    if (s64 % 2 == 0) return static_cast<std::int32_t>(s64 / 2);
    return static_cast<std::int32_t>(s64 > 0 ? (s64 + 1) / 2 : (s64 - 1) / 2);
}

std::uint8_t ScrambleKeyByte(std::int32_t columnKey, std::int32_t databaseKey) {
    std::uint32_t k = 2u * static_cast<std::uint32_t>(columnKey) + static_cast<std::uint32_t>(databaseKey);
    // Negating in 32 bits leaves the most negative value as it is: it counts as 2^31.
    if (static_cast<std::int32_t>(k) < 0) k = 0u - k;
    // Column key 4 and database key 3 give 11.
    return static_cast<std::uint8_t>(k % 100);
}

tShortStringBytes ScrambleEncode(const std::string& text, std::uint8_t keyByte) {
    tShortStringBytes out{};
    const std::size_t n = text.size() > 255 ? 255 : text.size();
    for (std::size_t p = 1; p <= n; ++p) {
        const auto c = static_cast<std::uint8_t>(text[p - 1]);
        // Bytes wrap modulo 256. Example "AB": 'A' minus the key byte goes to out[2], 256 - 66 =
        // 190 goes to out[1], and out[0] is 254.
        out[n - p + 1] = static_cast<std::uint8_t>(p % 2 == 0 ? 256 - c : c - keyByte);
    }
    out[0] = static_cast<std::uint8_t>(256 - n);
    return out;
}

std::string ScrambleDecode(const tShortStringBytes& scrambled, std::uint8_t keyByte) {
    // A length byte of 0 gives 256, which wraps to 0: empty text.
    const std::size_t n = static_cast<std::uint8_t>(256 - scrambled[0]);
    std::string text(n, '\0');
    for (std::size_t p = 1; p <= n; ++p) {
        const std::uint8_t e = scrambled[n - p + 1];
        text[p - 1] = static_cast<char>(p % 2 == 0 ? 256 - e : e + keyByte);
    }
    return text;
}

} // namespace kr
