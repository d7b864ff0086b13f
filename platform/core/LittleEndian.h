/*
 * Reads and writes integers byte by byte, low byte first, so the results do not depend on host
 * byte order or alignment. The float readers build on the integer readers.
 */
#pragma once

#include <cstdint>
#include <cstring>

namespace kr {

// Little-endian, unaligned integers in byte buffers, as every file format of the
// program stores them.
inline std::uint16_t GetLE16(const std::uint8_t* p) {
    // The bytes are promoted to int before the shift, so p[1] << 8 loses no bits.
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetLE32(const std::uint8_t* p) {
    // Each byte is widened to 32 bits before shifting, so p[3] << 24 cannot overflow a signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t GetLE32s(const std::uint8_t* p) { return static_cast<std::int32_t>(GetLE32(p)); }
inline std::uint64_t GetLE64(const std::uint8_t* p) {
    // The lower four bytes form the low half of the value.
    return static_cast<std::uint64_t>(GetLE32(p)) | (static_cast<std::uint64_t>(GetLE32(p + 4)) << 32);
}
inline void PutLE16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutLE32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline float GetLEFloat(const std::uint8_t* p) {
    std::uint32_t u = GetLE32(p);
    float f;
    // memcpy moves the bit pattern into the float without pointer casts.
    std::memcpy(&f, &u, 4);
    return f;
}
inline double GetLEDouble(const std::uint8_t* p) {
    std::uint64_t u = GetLE64(p);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

} // namespace kr
