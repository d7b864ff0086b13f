#pragma once

#include "engine/uQVDB.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kr::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh, empty directory per test.
std::string FreshDir();
// The names in a directory, sorted.
std::vector<std::string> FilesIn(const std::string& dir);
Bytes ReadFileBytes(const std::string& name);
void WriteFileBytes(const std::string& name, const Bytes& bytes);
// Writes hex pairs ("4B 45 59", blanks ignored) into image at offset.
void PutHex(Bytes& image, std::size_t offset, const std::string& hex);
void PutLE(Bytes& image, std::size_t offset, std::uint32_t value);
void PutName(Bytes& image, std::size_t offset, const std::string& text);  // length byte + text

// The two tables of the codes database.
struct CodesTables {
    tcQVDBTable* key;
    tcQVDBTable* daten;
};
constexpr std::int32_t kKeyRecordSize = 49;
constexpr std::int32_t kDatenRecordSize = 59;
CodesTables OpenCodesTables(tcQVDB& db);

// Row buffers of the two tables.
Bytes KeyRow(std::uint32_t id, std::uint32_t parentId, const std::string& key);
Bytes DatenRow(std::uint32_t keyId, std::uint32_t satzNr, const std::string& text);

// A new record table of the database.
tcQVDBTable* AddTable(tcQVDB& db, const std::string& name, std::int32_t recordSize);

// Runs body in a child process and answers its exit code (body's answer), or 128 +
// the signal that ended it. With asNobody, a child of root first drops to uid and
// gid 65534, so that permissions bind it as they bind a user.
int RunInChild(const std::function<int()>& body, bool asNobody = false);
constexpr unsigned kNobody = 65534;

// A user without privileges: a child of root becomes this user (with exactly these
// supplementary groups) before it runs body; a child of anyone else stays who it is.
struct TUser {
    unsigned uid;
    unsigned gid;
    std::vector<unsigned> groups;
};
int RunAsUser(const TUser& user, const std::function<int()>& body);

} // namespace kr::test
