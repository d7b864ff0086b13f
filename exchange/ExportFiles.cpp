#include "ExportFiles.h"

#include "KRLExchange.h"
#include "platform/core/FileUtils.h"

#include <cstdio>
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
        std::error_code ec;
        if (fs::create_directory(work, ec)) {
            fs::permissions(work, fs::perms::owner_all, ec);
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
        if (ec && ec != std::errc::file_exists) throw EExchangeError("Cannot create file " + table + ": " + ec.message());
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
    for (const tNamed& f : written) CheckReplaceable(f);

    workDir_ = MakeWorkFolder(table, workLock_);
    for (const tNamed& f : written) files_.push_back({workDir_ + ExtractFileName(f.name), f.name});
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
        std::error_code ec;
        fs::rename(f->work, f->name, ec);
        if (ec)
            throw EExchangeError("Cannot replace " + f->name + ": " + ec.message() + "." +
                                 (memoPlaced ? "\nIts memo file " + files_.back().name + " has been replaced."
                                             : std::string(kUnchanged)));
        memoPlaced = true;
    }
}

} // namespace kr
