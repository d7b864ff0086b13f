#pragma once

#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kr::test {

constexpr unsigned kNobody = 65534;

// A process of root becomes uid and gid 65534, without other groups, so that
// permissions bind it as they bind a user; false when that failed.
inline bool DropToNobody() {
    return ::geteuid() != 0 || (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0);
}

// Runs body in a child process and answers its exit code (body's answer), or 128 +
// the signal that ended it. With asNobody, a child of root first drops to uid and
// gid 65534. A forked child has only the thread that forked: nothing in it may
// wait on threads of the parent (Qt's painting does).
inline int RunInChild(const std::function<int()>& body, bool asNobody = false) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(!asNobody || DropToNobody() ? body() : 100);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace kr::test
