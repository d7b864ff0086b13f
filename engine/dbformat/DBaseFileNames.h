#pragma once

#include <string>

namespace kr {

// Names of a dBase table's files.

// The file name without directory and extension; empty when the extension, taken
// from the last dot of the whole name, is not shorter than the name part.
std::string DBStreamBaseName(const std::string& fileName);

// The table's memo file or index directory (ext ".DBT" or ".MDX") as it lies on
// disk, whatever the letter case of its name; empty when there is none.
std::string ExistingDBaseCompanion(const std::string& tableFile, const std::string& ext);

} // namespace kr
