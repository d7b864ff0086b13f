#pragma once

#include <cstdint>

namespace kr {

class TBaseIniFile;

// The codes database's scramble constants. They are part of the file format: a
// database file can be read only with the key it was created with (the file keeps
// it) and with the same two table seeds (the file does not keep them). Changing
// any of them makes existing files unreadable.
struct tKRLScrambleKeys {
    static constexpr std::int32_t kBuiltInDatabaseKey = 0x4B2F9E53;
    static constexpr std::int32_t kBuiltInKeySeed = 0x1D6A3C87;
    static constexpr std::int32_t kBuiltInDataSeed = 0x6E91B4F2;

    std::int32_t DatabaseKey = kBuiltInDatabaseKey;
    std::int32_t KeySeed = kBuiltInKeySeed;       // table "Key"
    std::int32_t DataSeed = kBuiltInDataSeed;     // table "KeyDaten"

    // Section "Data", keys "DatabaseKey", "KeySeed" and "KeyDatenSeed" (decimal);
    // a missing key keeps the built-in value.
    static tKRLScrambleKeys FromSettings(const TBaseIniFile& ini);
};

} // namespace kr
