#pragma once

// Memory of a test's child process: how much it holds, and a limit on its address
// space where no sanitizer needs that space.

#include <fstream>
#include <string>

#include <sys/resource.h>

namespace kr::test {

// Sanitizers reserve terabytes of address space: a limit on it would stop them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A value of /proc/self/status in kB ("VmRSS", "VmHWM", "VmSize"); -1 when absent.
inline long StatusKb(const std::string& key) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, key.size() + 1, key + ":") == 0) return std::stol(line.substr(key.size() + 1));
    return -1;
}

// Lets the process take at most `moreKb` of address space beyond what it has, in a
// build without sanitizers; false when the limit could not be set.
inline bool LimitAddressSpace(long moreKb) {
    if (kSanitized) return true;
    const rlim_t room = static_cast<rlim_t>(StatusKb("VmSize") + moreKb) * 1024;
    const rlimit limit{room, room};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace kr::test
