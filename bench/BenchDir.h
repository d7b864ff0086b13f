#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// The scratch directory of one run of a benchmark program, ending in "/"; made at
// its first use and removed with everything in it when the program ends.
inline const std::string& BenchDir() {
    static const struct Dir {
        std::string path;
        Dir() {
            const auto p = std::filesystem::temp_directory_path() / ("krbench_" + std::to_string(::getpid()));
            std::filesystem::create_directories(p);
            path = p.string() + "/";
        }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } dir;
    return dir.path;
}
