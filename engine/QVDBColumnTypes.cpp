/*
 * Maps column type numbers to their two-letter stored codes and back, and gives each type's field
 * size and signedness, all from the enum's numbering and the code run.
 */
#include "engine/QVDBColumnTypes.h"

namespace kr {

std::string ColumnTypeCode(std::uint32_t columnType) {
    if (columnType >= kQVDBColumnTypeCount) return "??";
    // Type t owns characters 2t and 2t+1 of the code run: type 3 gives characters 6 and 7, "LI".
    return std::string(kQVDBColumnCodes + 2 * columnType, 2);
}

std::int32_t ColumnTypeFromCode(const char code[2]) {
    std::int32_t found = -1;
    // The loop has no early exit, so a later match overwrites an earlier one.
    for (std::uint32_t t = 0; t < kQVDBColumnTypeCount; ++t)
        if (kQVDBColumnCodes[2 * t] == code[0] && kQVDBColumnCodes[2 * t + 1] == code[1])
            found = static_cast<std::int32_t>(t);
    return found;
}

std::uint32_t ColumnTypeSize(std::uint32_t columnType, std::uint32_t givenSize) {
    switch (columnType) {
    case qtSI: case qtBY: case qtBL: case qtBB: return 1;
    case qtIN: case qtWO: case qtWB: return 2;
    case qtLI: case qtLW: case qtLA: case qtSN: case qtLB: return 4;
    case qtRE: case qtDO: case qtVA: case qtCO: return 8;
    case qtEX: return 10;
    case qtCU: return 11;
    case qtST: return givenSize > 255 ? 255 : givenSize;
    default: return givenSize;
    }
}

// Rests on BY, WO, LW and LA being the numbers 4 to 7 in a row.
bool ColumnTypeIsUnsigned(std::uint32_t columnType) { return columnType >= qtBY && columnType <= qtLA; }

} // namespace kr
