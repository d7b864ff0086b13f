#include "ExportFiles.h"

#include "KRLExchange.h"
#include "platform/core/FileUtils.h"
#include "platform/core/OverwriteFile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kr {

namespace fs = std::filesystem;

namespace {

const char kUnchanged[] = "\nNo file has been changed.";

struct tNamed {
    const char* what;
    std::string name;
};

[[noreturn]] void Refuse(const tNamed& f, const std::string& reason) {
    throw EExchangeError(std::string(f.what) + " " + f.name + " " + reason + kUnchanged);
}

// The same file as the database, through links and under any name; a name that
// does not exist yet is no file at all.
bool IsDatabase(const std::string& name, const std::string& database) {
    std::error_code ec;
    return fs::exists(name, ec) && fs::equivalent(name, database, ec) && !ec;
}

void CheckReplaceable(const tNamed& f) {
    std::error_code ec;
    const fs::file_status st = fs::status(f.name, ec);
    if (!fs::exists(st)) return;
    if (fs::is_directory(st)) Refuse(f, "is a folder.");
    if (!fs::is_regular_file(st)) Refuse(f, "is not a regular file.");
    // The file's own permission bits decide, so that a file the user marked
    // read-only stays even for a user who may write it all the same (root).
    if (GetFileAttr(f.name) == faReadOnly) Refuse(f, "is read-only.");
    if (!IsWritable(f.name)) Refuse(f, "may not be written by this user.");
}

const char kWorkPrefix[] = ".keyroll-export-";

// A killed export leaves its work folder, with the entries in plain text. Every
// export holds its own locked; the next export beside them removes the user's own
// folders that nobody holds, and leaves everything else as it is.
void RemoveLeftoverWorkFolders(const std::string& folder) {
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return;
    for (const std::string& name : FolderEntries(dirFd)) {
        if (name.compare(0, sizeof kWorkPrefix - 1, kWorkPrefix) != 0) continue;
        const int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            for (const std::string& file : FolderEntries(fd)) ::unlinkat(fd, file.c_str(), 0);
            ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        }
        ::close(fd);
    }
    ::close(dirFd);
}

// A new folder beside the table, for the owner alone (the files in it hold the
// entries in plain text), held locked while the export uses it.
std::string MakeWorkFolder(const std::string& table, int& lockFd) {
    RemoveLeftoverWorkFolders(ExtractFilePath(table));
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
        const std::string work = ExtractFilePath(table) + kWorkPrefix + suffix;
        // Private from the start: the files in it hold the entries in plain text.
        if (::mkdir(work.c_str(), 0700) == 0) {
            const int fd = ::open(work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            // Another export's clean-up may have taken the folder before it was locked.
            if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
                lockFd = fd;
                return work + "/";
            }
            if (fd >= 0) ::close(fd);
            continue;
        }
        if (errno != EEXIST) throw EExchangeError("Cannot create file " + table + ": " + std::strerror(errno));
    }
    throw EExchangeError("Cannot create file " + table + ": no free name for its work folder.");
}

} // namespace

tExportFiles::tExportFiles(const std::string& table, bool withMemo, const std::string& database) {
    std::vector<tNamed> written{{withMemo ? "The table" : "The file", table}};
    if (withMemo) written.push_back({"The memo file", ChangeFileExtKeepCase(table, ".DBT")});
    // No export writes an index directory, but other dBase programs write one beside
    // the table they index.
    std::vector<tNamed> family = written;
    if (withMemo) family.push_back({"The index directory", ChangeFileExtKeepCase(table, ".MDX")});
    for (const tNamed& f : family)
        if (IsDatabase(f.name, database)) Refuse(f, "is the open database.");
    // A name that is a link stands for the file it leads to: that file is replaced
    // and the link stays, as when a database is saved.
    std::vector<std::string> targets;
    for (const tNamed& f : written) {
        CheckReplaceable(f);
        targets.push_back(ResolveLinks(f.name));
        if (targets.back().empty()) Refuse(f, "is a link that leads to no file this program may replace.");
    }
    // Every file is first written in the work folder, by a path 25 bytes longer than
    // the folder's own: a path the system cannot take is refused before anything is made.
    const std::size_t workPath = ExtractFilePath(targets.front()).size() + sizeof kWorkPrefix - 1 + 8 + 1;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::size_t nameSize = ExtractFileName(written[i].name).size();
        if (nameSize > NAME_MAX)
            Refuse(written[i], "has a name of " + std::to_string(nameSize) + " bytes; a file name may have at most " +
                                   std::to_string(NAME_MAX) + ".");
        if (targets[i].size() >= PATH_MAX || workPath + nameSize >= PATH_MAX)
            Refuse(written[i], "lies too deep: the export writes it by a path of " + std::to_string(workPath + nameSize) +
                                   " bytes, and the system takes paths of at most " + std::to_string(PATH_MAX - 1) + ".");
    }

    workDir_ = MakeWorkFolder(targets.front(), workLock_);
    for (std::size_t i = 0; i < written.size(); ++i)
        files_.push_back({workDir_ + ExtractFileName(written[i].name), written[i].name, targets[i]});
    workTable_ = files_.front().work;
}

tExportFiles::~tExportFiles() {
    std::error_code ec;
    for (const tFile& f : files_) fs::remove(f.work, ec);
    fs::remove(workDir_, ec);
    if (workLock_ >= 0) ::close(workLock_);
}

std::string tExportFiles::AsPlaced(std::string message) const {
    const std::string dir = ExtractFilePath(files_.front().name);
    for (std::size_t at = 0; (at = message.find(workDir_, at)) != std::string::npos; at += dir.size())
        message.replace(at, workDir_.size(), dir);
    return message;
}

void tExportFiles::Commit() {
    // The memo file first; the table, which names its blocks, last.
    bool memoPlaced = false;
    for (auto f = files_.rbegin(); f != files_.rend(); ++f) {
        const std::string problem = Place(*f);
        if (!problem.empty())
            throw EExchangeError("Cannot replace " + f->name + ": " + problem + "." +
                                 (memoPlaced ? "\nIts memo file " + files_.back().name + " has been replaced."
                                             : std::string(kUnchanged)));
        memoPlaced = true;
    }
}

std::string tExportFiles::Place(const tFile& f) {
    const int fd = ::open(f.work.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    // A file that is replaced keeps its permissions, owner, group, ACL and extended
    // attributes; a new one stays its owner's alone. Where the system does not let
    // the new file take them over, one that can be written where it stands keeps
    // them that way, as a saved database does.
    struct stat old {};
    if (::stat(f.target.c_str(), &old) == 0 && !TakeOverOwnership(fd, f.target) && IsWritable(f.target)) {
        const tOverwritten result = OverwriteFile(fd, f.target, 1);
        ::close(fd);
        if (result == tOverwritten::NewContent) return {};
        return result == tOverwritten::OldContent ? "it could not be written where it stands"
                                                  : "it could not be written where it stands, nor its old content put back";
    }
    // The data on the disk before the name is.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || ::rename(f.work.c_str(), f.target.c_str()) != 0) return std::strerror(errno);
    const int dir = ::open(ExtractFilePath(f.target).empty() ? "." : ExtractFilePath(f.target).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return {};
}

} // namespace kr
