/*
 * Keeps the whole settings file in memory as ordered sections of key/value pairs. The constructor
 * loads it and readers search that copy. Each write changes the copy and then rewrites the whole
 * file through a temporary file renamed over the old one.
 */
#include "IniFile.h"

#include "FileUtils.h"
#include "Text.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kr {

// A file that is missing or unreadable simply leaves no sections.
TBaseIniFile::TBaseIniFile(std::string fileName) : fileName_(std::move(fileName)) { Load(); }

void TBaseIniFile::Load() {
    sections_.clear();
    std::ifstream in(fileName_, std::ios::binary);
    if (!in) return;
    std::string line;
    while (std::getline(in, line)) {
        // Lines ending in CR LF lose the CR, so their values carry no stray character.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string t = Trim(line);
        // Blank lines and lines starting with ';' or '#' after trimming are skipped.
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            sections_.push_back({t.substr(1, t.size() - 2), {}});
            continue;
        }
        const auto eq = t.find('=');
        // Lines without '=', and key lines before the first section header, are dropped.
        if (eq == std::string::npos || sections_.empty()) continue;
        // Only the key is trimmed: "Key= x" keeps the value " x" with its leading blank.
        sections_.back().entries.push_back({Trim(t.substr(0, eq)), t.substr(eq + 1)});
    }
}

void TBaseIniFile::Save() const {
    std::ostringstream out;
    for (const auto& s : sections_) {
        out << '[' << s.name << "]\n";
        for (const auto& e : s.entries) out << e.key << '=' << e.value << '\n';
        out << '\n';
    }
    // The temporary file sits beside the target, so the rename stays on one file system and
    // replaces the old file in one step.
    const std::string tmp = fileName_ + ".tmp";
    // Settings that cannot be written are not worth stopping for; the old file stays
    // and no half-written copy is left beside it.
    bool written;
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) return;
        f << out.str();
        // The stream closes at the end of this block, before the rename.
        written = static_cast<bool>(f.flush());
    }
    // On any failure the temporary file is removed and the previous settings file is left
    // untouched.
    if (!written || !RenameFile(tmp, fileName_)) DeleteFile(tmp);
}

// Sections and keys are searched in file order, and the first match is answered.
const TBaseIniFile::Entry* TBaseIniFile::FindEntry(const std::string& section, const std::string& key) const {
    for (const auto& s : sections_)
        if (SameTextAscii(s.name, section))
            for (const auto& e : s.entries)
                if (SameTextAscii(e.key, key)) return &e;
    return nullptr;
}

std::string TBaseIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
    const Entry* e = FindEntry(section, key);
    return e ? e->value : def;
}

void TBaseIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    Section* sec = nullptr;
    for (auto& s : sections_)
        if (SameTextAscii(s.name, section)) sec = &s;
    if (!sec) {
        sections_.push_back({section, {}});
        sec = &sections_.back();
    }
    bool found = false;
    // Every entry with this key in the section takes the value, not just the first.
    for (auto& e : sec->entries)
        if (SameTextAscii(e.key, key)) {
            e.value = value;
            found = true;
        }
    if (!found) sec->entries.push_back({key, value});
    // Each single write rewrites the whole file.
    Save();
}

bool TBaseIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    const Entry* e = FindEntry(section, key);
    if (!e) return def;
    const std::string v = Trim(e->value);
    // Only "1", "0", "true" and "false" in any case are recognised; anything else, such as "yes",
    // gives def.
    if (v == "1" || SameTextAscii(v, "true")) return true;
    if (v == "0" || SameTextAscii(v, "false")) return false;
    return def;
}

void TBaseIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

long long TBaseIniFile::ReadInteger(const std::string& section, const std::string& key, long long def) const {
    const Entry* e = FindEntry(section, key);
    if (!e) return def;
    // Text that does not convert makes StrToInt64 throw, and def is answered instead.
    try {
        return StrToInt64(e->value);
    } catch (...) {
        return def;
    }
}

void TBaseIniFile::WriteInteger(const std::string& section, const std::string& key, long long value) {
    WriteString(section, key, IntToStr(value));
}

std::string SettingsDirectory(const std::string& programDir, const std::string& programName) {
    if (!programDir.empty() && IsDirectoryWritable(programDir)) return programDir;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
        base = x;
    else if (const char* h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.config";
    else
        base = "/tmp";
    // Only these two levels are created, and mkdir's result is ignored, so a folder that already
    // exists is fine.
    const std::string dir = base + "/" + programName + "/";
    ::mkdir(base.c_str(), 0700);
    ::mkdir(dir.c_str(), 0700);
    return dir;
}

} // namespace kr
