#pragma once

#include <cstdint>

namespace kr {

// The program's identity. The application object takes it from here, and so does
// a new database file (its program name and version fields).
inline constexpr const char* kProgramName = "Keyroll";
inline constexpr const char* kProgramTitle = "Keyroll";
inline constexpr std::uint16_t kVersionMajor = 1;
inline constexpr std::uint16_t kVersionMinor = 5;

} // namespace kr
