#pragma once

#include <cstdint>

namespace kr {

// Field type codes of the record streams and the engine's dBase tables.
enum TDBFieldType : std::int32_t {
    dftText = 0,     // C
    dftNumber = 1,   // N (a dBase F field is read as N)
    dftLogical = 2,  // L
    dftDate = 3,     // D
    dftMemo = 4,     // M
};

} // namespace kr
