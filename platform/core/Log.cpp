/*
 * Writes each entry as one time-stamped line, and reopens the file for every call.
 */
#include "Log.h"

#include "DateTime.h"

#include <cstdio>

namespace kr {

void TLog::Add(const std::string& line) const {
    if (!enabled_ || fileName_.empty()) return;
    // A file that cannot be opened drops the entry, with no error.
    if (std::FILE* f = std::fopen(fileName_.c_str(), "ab")) {
        const std::string stamp = FormatDateTime("YYYY-MM-DD HH:NN:SS", Now());
        std::fprintf(f, "%s %s\n", stamp.c_str(), line.c_str());
        std::fclose(f);
    }
}

} // namespace kr
