#pragma once

#include <cstdint>

namespace kr {

// Status codes that the record streams and the engine's dBase tables report to
// their status callback.
enum : std::int32_t {
    dbsDone = 0,          // header or field descriptors read
    dbsNoFile = 1,        // a read-only table found no file, or an empty one
    dbsReady = 3,         // the constructor has finished
    dbsReadHeader = 4,    // reading the file header
    dbsReadFieldDefs = 5, // reading the field descriptors
};

} // namespace kr
