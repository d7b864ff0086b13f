#pragma once

#include <map>
#include <string>
#include <vector>

namespace kr {

// The settings file: INI text with "[Section]" and "Key=Value" lines; Booleans are
// "1" and "0". Every write goes to disk at once (written beside and renamed over),
// so settings survive a crash. Section and key names ignore ASCII case.
class TBaseIniFile {
public:
    explicit TBaseIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    void WriteBool(const std::string& section, const std::string& key, bool value);
    long long ReadInteger(const std::string& section, const std::string& key, long long def) const;
    void WriteInteger(const std::string& section, const std::string& key, long long value);

private:
    struct Entry {
        std::string key;
        std::string value;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };
    void Load();
    void Save() const;
    const Entry* FindEntry(const std::string& section, const std::string& key) const;

    std::string fileName_;
    std::vector<Section> sections_;
};

// Where the settings file lives: the program directory when it is writable,
// otherwise $XDG_CONFIG_HOME/<program>/ (default ~/.config/<program>/), created on demand.
std::string SettingsDirectory(const std::string& programDir, const std::string& programName);

} // namespace kr
