/*
 * Writes "Runtime error <code>" to standard error, then ends the process at once with that code.
 */
#include "RuntimeError.h"

#include <cstdio>
#include <cstdlib>

namespace kr {

// Flushes stderr before the exit. std::_Exit skips destructors and atexit handlers, so this flush
// is the only one that runs.
void RunError(int code) {
    std::fprintf(stderr, "Runtime error %d\n", code);
    std::fflush(stderr);
    std::_Exit(code);
}

void AbstractError() { RunError(210); }

} // namespace kr
