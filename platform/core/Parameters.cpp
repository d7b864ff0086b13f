/*
 * Keeps the arguments that follow argv[0] and finds options among them.
 */
#include "Parameters.h"

#include "Text.h"

namespace kr {

TParameters::TParameters(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
}

bool TParameters::HasOption(const std::string& name) const {
    // The size test keeps "-LOGFILE" from matching "LOG".
    for (const auto& a : args_)
        if (a.size() == name.size() + 1 && (a[0] == '-' || a[0] == '/') && SameTextAscii(a.substr(1), name))
            return true;
    return false;
}

} // namespace kr
