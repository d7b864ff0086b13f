#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kr {

// A bounded string of capacity N is a std::string of bytes cut to N. On disk it is
// one length byte followed by N places, zero-filled behind the text.

// Cuts s to at most capacity bytes.
std::string Bounded(const std::string& s, std::size_t capacity = 255);

// Writes s (cut to capacity) as length byte + capacity places into dst, which must
// hold capacity + 1 bytes. Unused places are zero.
void WriteBoundedString(std::uint8_t* dst, std::size_t capacity, const std::string& s);

// Reads a bounded string from src (capacity + 1 bytes). A length byte above the
// capacity is clamped to it, so a damaged length never reads past the field.
std::string ReadBoundedString(const std::uint8_t* src, std::size_t capacity);

// Text up to the first zero byte, at most maxLen bytes (zero-terminated text in
// a fixed field).
std::string ZeroTerminated(const std::uint8_t* src, std::size_t maxLen);

} // namespace kr
