#pragma once

#include "bench/BenchDir.h"
#include "codes/uKRLDatabase.h"

#include <filesystem>
#include <map>
#include <string>

// A codes database file of `entries` entries, entry e made by make(db, e), written
// once per run under a name beginning with `prefix`.
template <class Make>
const std::string& BenchCodesFile(const std::string& prefix, int entries, Make make) {
    static std::map<std::string, std::string> files;
    const std::string file = BenchDir() + prefix + std::to_string(entries) + ".KYRDB";
    if (auto it = files.find(file); it != files.end()) return it->second;
    kr::tcKRLDatabase db;
    db.CreateDatabase(file, "password");
    for (int e = 0; e < entries; ++e) {
        make(db, e);
        db.WriteCode(-1);
    }
    db.CloseDatabase();
    return files[file] = file;
}

// A fresh copy of `source` named `copyName`, so that every run starts from the same file.
inline std::string BenchFreshCopy(const std::string& source, const std::string& copyName) {
    const std::string copy = BenchDir() + copyName;
    std::filesystem::permissions(BenchDir(), std::filesystem::perms::owner_all);
    if (std::filesystem::exists(copy)) {
        std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
        std::filesystem::remove(copy);
    }
    std::filesystem::copy_file(source, copy);
    return copy;
}
