/*
 * Reads the three scramble constants from section "Data" of the settings, narrowing each to 32
 * bits; a missing key keeps its built-in value.
 */
#include "codes/KRLScrambleKeys.h"

#include "platform/core/IniFile.h"

namespace kr {

tKRLScrambleKeys tKRLScrambleKeys::FromSettings(const TBaseIniFile& ini) {
    tKRLScrambleKeys k;
    k.DatabaseKey = static_cast<std::int32_t>(ini.ReadInteger("Data", "DatabaseKey", kBuiltInDatabaseKey));
    k.KeySeed = static_cast<std::int32_t>(ini.ReadInteger("Data", "KeySeed", kBuiltInKeySeed));
    k.DataSeed = static_cast<std::int32_t>(ini.ReadInteger("Data", "KeyDatenSeed", kBuiltInDataSeed));
    return k;
}

} // namespace kr
