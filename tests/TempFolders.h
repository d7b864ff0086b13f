#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace kr::test {

// Removes the folder when the test program ends (not when a child it forked does);
// a test may still look into it till then.
inline void RemoveAtExit(const std::filesystem::path& folder) {
    static struct Folders {
        std::vector<std::filesystem::path> made;
        pid_t owner = ::getpid();
        ~Folders() {
            std::error_code ec;
            if (::getpid() == owner)
                for (const auto& f : made) std::filesystem::remove_all(f, ec);
        }
    } folders;
    folders.made.push_back(folder);
}

} // namespace kr::test
