/*
 * Converts between long double and the 10-byte extended layout one byte at a time, so the bytes
 * never depend on the host's own long double. EncodeExtended80 splits the value with frexp into
 * sign, biased exponent and mantissa; DecodeExtended80 rebuilds it with ldexp.
 */
#include "Extended80.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kr {

void EncodeExtended80(long double value, std::uint8_t out[10]) {
    std::memset(out, 0, 10);
    std::uint64_t mant = 0;
    int exp = 0;
    // signbit also sees the sign of -0.0 and of a NaN, which a comparison with zero would miss.
    bool neg = std::signbit(value);
    if (neg) value = -value;
    if (std::isnan(value)) {
        exp = 0x7FFF;
        mant = 0xC000000000000000ULL;
    } else if (std::isinf(value)) {
        exp = 0x7FFF;
        mant = 0x8000000000000000ULL;
    } else if (value != 0) {
        int e2 = 0;
        const long double frac = std::frexp(value, &e2);  // value = frac * 2^e2, frac in [0.5, 1)
        // frexp's fraction lies in [0.5, 1), so the value is 1.x times 2^(e2-1). For 1.0, a
        // fraction of 0.5 and e2 of 1 give exponent 16383, and the shift by 64 leaves mantissa bit
        // 63 alone set.
        exp = e2 - 1 + 16383;
        long double m = std::ldexp(frac, 64);              // integer bit lands in bit 63
        if (exp <= 0) {                                    // denormal
            m = std::ldexp(m, exp - 1);
            exp = 0;
        }
        mant = static_cast<std::uint64_t>(m);
    }
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(mant >> (8 * i));
    const std::uint16_t se = static_cast<std::uint16_t>((neg ? 0x8000 : 0) | (exp & 0x7FFF));
    out[8] = static_cast<std::uint8_t>(se & 0xFF);
    out[9] = static_cast<std::uint8_t>(se >> 8);
}

long double DecodeExtended80(const std::uint8_t in[10]) {
    std::uint64_t mant = 0;
    for (int i = 0; i < 8; ++i) mant |= static_cast<std::uint64_t>(in[i]) << (8 * i);
    const std::uint16_t se = static_cast<std::uint16_t>(in[8] | (in[9] << 8));
    const bool neg = (se & 0x8000) != 0;
    const int exp = se & 0x7FFF;
    long double v;
    if (exp == 0x7FFF) {
        // The shift drops the explicit integer bit, so only an all-zero fraction reads as
        // infinity.
        v = (mant << 1) == 0 ? std::numeric_limits<long double>::infinity()
                             : std::numeric_limits<long double>::quiet_NaN();
    } else if (exp == 0) {
        v = std::ldexp(static_cast<long double>(mant), -16382 - 63);
    } else {
        v = std::ldexp(static_cast<long double>(mant), exp - 16383 - 63);
    }
    return neg ? -v : v;
}

} // namespace kr
