#pragma once

#include <grp.h>
#include <unistd.h>

namespace kr::test {

constexpr unsigned kNobody = 65534;

// A process of root becomes uid and gid 65534, without other groups, so that
// permissions bind it as they bind a user; false when that failed.
inline bool DropToNobody() {
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

} // namespace kr::test
