/*
 * Shared helpers for the engine tests cover per-test folders, whole-file byte I/O and patching of
 * raw file images. They also set up the two codes tables and their rows, and run a body in a
 * forked child, optionally as another user. The image patchers index with at(), so a write beyond
 * the image throws std::out_of_range. The rows of both tables share one layout: two 32-bit
 * numbers, then a bounded string at offset 8. For Key that is 8 + 1 + 40 = 49 bytes
 * (kKeyRecordSize), and for KeyDaten 8 + 1 + 50 = 59 (kDatenRecordSize).
 */
#include "EngineTestSupport.h"
#include "tests/TempFolders.h"

#include "platform/core/BoundedString.h"
#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kr::test {

std::string FreshDir() {
    // The counter makes every call in one process distinct, and the process id keeps parallel
    // processes apart.
    static int counter = 0;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("krengine_" + std::to_string(::getpid()) + "_" + std::to_string(++counter));
    // Cleanup is registered before the folder exists, so it is removed at exit even if a later
    // step fails.
    RemoveAtExit(dir);
    // Anything left under this name from an earlier run is cleared first, so the folder starts
    // empty.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string() + "/";
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes ReadFileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void PutHex(Bytes& image, std::size_t offset, const std::string& hex) {
    std::string digits;
    for (char c : hex)
        if (c != ' ') digits += c;
    // Digits are taken in pairs; an odd trailing digit is ignored.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        image.at(offset + i / 2) = static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16));
}

// Taking the address of the fourth byte checks with at() that all four bytes fit, and stepping
// back 3 gives the start at offset.
void PutLE(Bytes& image, std::size_t offset, std::uint32_t value) { PutLE32(&image.at(offset + 3) - 3, value); }

void PutName(Bytes& image, std::size_t offset, const std::string& text) {
    // A length byte and then the text; the cast keeps only the low 8 bits of a size over 255.
    image.at(offset) = static_cast<std::uint8_t>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) image.at(offset + 1 + i) = static_cast<std::uint8_t>(text[i]);
}

CodesTables OpenCodesTables(tcQVDB& db) {
    // OpenTable answers the table's index, which GetTable turns into the table object.
    auto* key = dynamic_cast<tcQVDBTable*>(db.GetTable(db.OpenTable(0, "Key", kKeyRecordSize)));
    key->Header->AddColumn("ID", qtLW, 4);
    key->Header->AddColumn("ParentID", qtLW, 4);
    key->Header->AddColumn("Key", qtSC, 40);
    auto* daten = dynamic_cast<tcQVDBTable*>(db.GetTable(db.OpenTable(0, "KeyDaten", kDatenRecordSize)));
    daten->Header->AddColumn("KeyID", qtLW, 4);
    daten->Header->AddColumn("SatzNr", qtLW, 4);
    daten->Header->AddColumn("Daten", qtSC, 50);
    return {key, daten};
}

namespace {
// Both tables hold two 32-bit numbers and a scrambled text behind them.
Bytes CodesRow(std::int32_t recordSize, std::uint32_t first, std::uint32_t second, std::size_t capacity,
               const std::string& text) {
    // The row starts zeroed, so bytes after a short text are 0.
    Bytes row(static_cast<std::size_t>(recordSize), 0);
    PutLE32(row.data(), first);
    PutLE32(row.data() + 4, second);
    WriteBoundedString(row.data() + 8, capacity, text);
    return row;
}
} // namespace

Bytes KeyRow(std::uint32_t id, std::uint32_t parentId, const std::string& key) {
    return CodesRow(kKeyRecordSize, id, parentId, 40, key);
}

Bytes DatenRow(std::uint32_t keyId, std::uint32_t satzNr, const std::string& text) {
    return CodesRow(kDatenRecordSize, keyId, satzNr, 50, text);
}

tcQVDBTable* AddTable(tcQVDB& db, const std::string& name, std::int32_t recordSize) {
    return dynamic_cast<tcQVDBTable*>(db.GetTable(db.OpenTable(0, name, recordSize)));
}

namespace {
// Runs body in a child; a child of root first becomes `user` when one is given.
int RunForked(const std::function<int()>& body, const TUser* user) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 100;
        // Without a user, or when not running as root, ready stays true and body runs as the
        // current user.
        bool ready = true;
        if (user && ::geteuid() == 0) {
            const std::vector<gid_t> groups(user->groups.begin(), user->groups.end());
            // The groups and gid are set before the uid, because after setuid an unprivileged
            // process may no longer change them. If any step fails, body is skipped and the child
            // exits with 100.
            ready = ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(user->gid) == 0 && ::setuid(user->uid) == 0;
        }
        // _exit ends the child without running the atexit handlers it inherited, such as the
        // folder removals registered by FreshDir.
        if (ready) rc = body();
        ::_exit(rc);
    }
    int status = 0;
    // -1 stands for a failed fork or wait.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    // A child killed by a signal answers 128 plus the signal number, as a shell would.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
} // namespace

int RunAsUser(const TUser& user, const std::function<int()>& body) { return RunForked(body, &user); }

int RunInChild(const std::function<int()>& body, bool asNobody) {
    const TUser nobody{kNobody, kNobody, {}};
    return RunForked(body, asNobody ? &nobody : nullptr);
}

} // namespace kr::test
