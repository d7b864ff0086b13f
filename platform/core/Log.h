#pragma once

#include <string>

namespace kr {

// The application log: one line per entry, appended to the log file. Disabled
// (the default) it writes nothing; the program enables it only with "-LOG".
class TLog {
public:
    TLog() = default;
    TLog(std::string fileName, bool enabled) : fileName_(std::move(fileName)), enabled_(enabled) {}

    bool Enabled() const { return enabled_; }
    const std::string& FileName() const { return fileName_; }
    void Add(const std::string& line) const;

private:
    std::string fileName_;
    bool enabled_ = false;
};

} // namespace kr
