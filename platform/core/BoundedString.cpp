/*
 * Converts between std::string and the on-disk form of one length byte plus a fixed number of
 * places, and reads zero-terminated text out of fixed fields.
 */
#include "BoundedString.h"

#include <algorithm>
#include <cstring>

namespace kr {

std::string Bounded(const std::string& s, std::size_t capacity) {
    return s.size() <= capacity ? s : s.substr(0, capacity);
}

void WriteBoundedString(std::uint8_t* dst, std::size_t capacity, const std::string& s) {
    // The length is also capped at 255, the largest value the length byte can hold: with capacity
    // 300, a 400-byte text writes 255 bytes.
    const std::size_t n = std::min(s.size(), std::min<std::size_t>(capacity, 255));
    // Clears all capacity + 1 bytes, the length byte included, so dst must really hold that many.
    std::memset(dst, 0, capacity + 1);
    dst[0] = static_cast<std::uint8_t>(n);
    std::memcpy(dst + 1, s.data(), n);
}

std::string ReadBoundedString(const std::uint8_t* src, std::size_t capacity) {
    const std::size_t n = std::min<std::size_t>(src[0], capacity);
    return std::string(reinterpret_cast<const char*>(src + 1), n);
}

std::string ZeroTerminated(const std::uint8_t* src, std::size_t maxLen) {
    const void* z = std::memchr(src, 0, maxLen);
    // With no zero within maxLen, all maxLen bytes are taken.
    const std::size_t n = z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - src) : maxLen;
    return std::string(reinterpret_cast<const char*>(src), n);
}

} // namespace kr
