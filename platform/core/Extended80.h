#pragma once

#include <cstdint>

namespace kr {

// The 10-byte x87 extended real (little endian: 64-bit mantissa with explicit
// integer bit, then sign and 15-bit exponent biased by 16383), encoded and decoded
// explicitly so that files are the same on every machine.
void EncodeExtended80(long double value, std::uint8_t out[10]);
long double DecodeExtended80(const std::uint8_t in[10]);

} // namespace kr
