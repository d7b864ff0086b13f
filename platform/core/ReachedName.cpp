/*
 * Resolves a path into a held O_PATH descriptor of its folder plus a last name, so that later
 * looks and opens act on the folder actually reached. A path whose folder part holds no link is
 * opened in one openat2 call. Any other path is split into names and walked one at a time from the
 * root, the working folder or a held folder, with each link read and its target spliced into the
 * queue of names still to walk. Each failing step records a state and an errno and releases the
 * folder. Helpers reach a held file again through its /proc/self/fd entry and fit file names to
 * the byte limit.
 */
#include "ReachedName.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace kr {

namespace {

// As many links as the system itself follows on one path.
constexpr int kMaxHops = 40;

// Breaks a path at '/' and drops the empty names, so "a//b/" gives "a" and "b". With atFront the
// names go ahead of those still queued, which is how a link's target takes the link's place in the
// walk.
void Split(const std::string& path, std::deque<std::string>& into, bool atFront) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) parts.emplace_back(path, start, end - start);
        start = end + 1;
    }
    if (atFront)
        into.insert(into.begin(), parts.begin(), parts.end());
    else
        into.insert(into.end(), parts.begin(), parts.end());
}

// A folder like /tmp: the sticky bit is set and others may write to it.
bool StickyAndShared(const struct stat& folder) { return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH); }

std::string ProcPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The folder `way` (from `from`), opened only where no link is on the way to it;
// -1 otherwise, or where the system cannot tell.
int OpenFolderWithoutLinks(int from, const std::string& way) {
    open_how how {};
    how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, from, way.c_str(), &how, sizeof how);
    return fd >= 0 ? static_cast<int>(fd) : -1;
}

} // namespace

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int ReopenFile(int fd, int flags) { return ::open(ProcPath(fd).c_str(), flags | O_CLOEXEC); }

// AT_EACCESS judges by the effective user id, as an open would.
bool MayWriteFile(int fd) { return ::faccessat(AT_FDCWD, ProcPath(fd).c_str(), W_OK, AT_EACCESS) == 0; }

TReachedName::TReachedName(const std::string& path, tLast lastName) : TReachedName(AT_FDCWD, "", path, lastName) {}

TReachedName::TReachedName(int folder, const std::string& folderPath, const std::string& path, tLast lastName) {
    if (path.empty()) {
        error_ = ENOENT;
        return;
    }
    const bool absolute = path[0] == '/';
    const int from = absolute ? AT_FDCWD : folder;
    // The prefix for FolderPath(). It is empty for an absolute path, whose way already starts with
    // "/", and for the working folder, so relative paths stay relative.
    const std::string fromPath = absolute ? "" : folder == AT_FDCWD ? "" : folderPath;
    std::deque<std::string> parts;
    // Most paths have no link on the way to their folder: the system reaches that
    // folder in one step where it is told to follow none, and only a path with one
    // is walked name by name.
    const std::size_t slash = path.rfind('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    // The fast path needs a real last name after a slash. A path with no slash, or one ending in
    // "/", "." or "..", is left to the walk.
    if (slash != std::string::npos && !leaf.empty() && leaf != "." && leaf != "..") {
        const std::string way = path.substr(0, slash + 1);
        // Example: "/etc/passwd" opens the way "/etc/" and queues only "passwd". On failure
        // folder_ stays -1 and the walk below starts over.
        folder_ = OpenFolderWithoutLinks(from, way);
        if (folder_ >= 0) {
            folderPath_ = fromPath + way;
            parts.push_back(leaf);
        }
    }
    if (folder_ < 0) {
        if (from == AT_FDCWD) {
            folder_ = ::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
            folderPath_ = absolute ? "/" : "";
        } else {
            // A duplicate, so that closing folder_ later leaves the caller's descriptor open.
            folder_ = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
            folderPath_ = fromPath;
        }
        Split(path, parts, false);
    }
    const bool lastAsItStands = lastName == tLast::AsItStands;
    int hops = 0;
    // Every failure closes the folder, so a failed object holds no descriptor and Folder() is -1.
    const auto fail = [this](tState state, int err) {
        Close();
        state_ = state;
        error_ = err;
    };
    while (folder_ >= 0 && !parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        // "." stays in the same folder. Left as the last name, it leaves name_ empty, which ends
        // as EISDIR below.
        if (part == ".") continue;
        const bool last = parts.empty();
        struct stat st {};
        if (::fstatat(folder_, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // No file yet; a name longer than a folder takes can stand for none either.
            if (last && (errno == ENOENT || errno == ENAMETOOLONG)) {
                name_ = part;
                break;
            }
            { fail(tState::Unreachable, errno); return; }
        }
        // Every link followed counts as a hop, so a loop of links ends with ELOOP after kMaxHops.
        if (S_ISLNK(st.st_mode) && !(last && lastAsItStands)) {
            if (++hops > kMaxHops) { fail(tState::Unreachable, ELOOP); return; }
            // The link is judged and read through one descriptor of its own, so the
            // link read is the link judged.
            const int link = ::openat(folder_, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
            struct stat seen {}, folder {};
            if (link < 0 || ::fstat(link, &seen) != 0 || ::fstat(folder_, &folder) != 0) {
                const int err = errno;
                if (link >= 0) ::close(link);
                if (err == ENOENT) {
                    parts.push_front(part);  // gone meanwhile: looked at again
                    continue;
                }
                { fail(tState::Unreachable, err); return; }
            }
            if (!S_ISLNK(seen.st_mode)) {
                ::close(link);
                parts.push_front(part);  // replaced meanwhile: looked at again
                continue;
            }
            if (StickyAndShared(folder) && seen.st_uid != ::geteuid() && seen.st_uid != folder.st_uid) {
                ::close(link);
                { fail(tState::Untrusted, EACCES); return; }
            }
            std::vector<char> buf(PATH_MAX);
            // An empty name makes readlinkat read the link that the descriptor holds, not whatever
            // stands at the name now.
            const ssize_t n = ::readlinkat(link, "", buf.data(), buf.size());
            ::close(link);
            // A result that fills the whole buffer may have been cut short, so it is refused. An
            // empty target counts as missing.
            if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) { fail(tState::Unreachable, n == 0 ? ENOENT : errno); return; }
            const std::string target(buf.data(), static_cast<std::size_t>(n));
            // An absolute target restarts at the root with the path reset to "/". A relative one
            // goes on from the folder that holds the link.
            if (target[0] == '/') {
                ::close(folder_);
                folder_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                folderPath_ = "/";
            }
            // Example: in /usr/, a link "lib" pointing to "../share/x", with "a" queued after it,
            // leaves "..", "share", "x", "a" queued.
            Split(target, parts, true);
            if (parts.empty()) parts.push_front(".");  // a link to "/": the root itself is no file name
            continue;
        }
        // The name ends the walk here whatever kind of file it is, a folder included.
        if (last) {
            name_ = part;
            break;
        }
        // Any other failure to open the name as a folder, such as ENOTDIR, ends the walk as
        // Unreachable.
        const int next = ::openat(folder_, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            if (errno == ELOOP || errno == ENOENT) {
                // Made a link, or removed, since it was looked at: looked at again.
                if (++hops > kMaxHops) { fail(tState::Unreachable, ELOOP); return; }
                parts.push_front(part);
                continue;
            }
            { fail(tState::Unreachable, errno); return; }
        }
        ::close(folder_);
        folder_ = next;
        // Names are appended as written, so ".." stays in the path and is not folded away.
        folderPath_ += part + "/";
    }
    // A start folder or a root folder that failed to open leaves folder_ at -1. Its errno is
    // reported, or ENOENT when none is set.
    if (folder_ < 0) { fail(tState::Unreachable, errno ? errno : ENOENT); return; }
    // A path that ends at a folder itself, such as "/" or "a/.", gives no last name.
    if (name_.empty()) { fail(tState::Unreachable, EISDIR); return; }
    // The folder's mode and owner are kept for MayUse.
    if (::fstat(folder_, &folderStat_) != 0) { fail(tState::Unreachable, errno); return; }
    state_ = tState::Reached;
}

TReachedName::~TReachedName() { Close(); }

TReachedName::TReachedName(TReachedName&& other) noexcept { *this = std::move(other); }

// The moved-from object gives up its descriptor and reads Unreachable, so its destructor closes
// nothing.
TReachedName& TReachedName::operator=(TReachedName&& other) noexcept {
    if (this != &other) {
        Close();
        state_ = other.state_;
        error_ = other.error_;
        folder_ = other.folder_;
        name_ = std::move(other.name_);
        folderPath_ = std::move(other.folderPath_);
        folderStat_ = other.folderStat_;
        other.folder_ = -1;
        other.state_ = tState::Unreachable;
    }
    return *this;
}

void TReachedName::Close() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
}

// With no folder held it reports nothing there, and zeroes st as a failed lookup does.
bool TReachedName::Look(struct stat& st, const std::string& name) const {
    if (folder_ >= 0 &&
        ::fstatat(folder_, (name.empty() ? name_ : name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return true;
    st = {};
    return false;
}

// Without a folder it fails with EBADF instead of passing -1 on to openat.
int TReachedName::Open(int flags, mode_t mode, const std::string& name) const {
    if (folder_ < 0) {
        errno = EBADF;
        return -1;
    }
    return ::openat(folder_, (name.empty() ? name_ : name).c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

// Judges by the folder's mode and owner as they were at the end of the walk, not as they are now.
bool TReachedName::MayUse(const struct stat& st) const {
    return !StickyAndShared(folderStat_) || st.st_uid == ::geteuid() || st.st_uid == folderStat_.st_uid;
}

// Only the part after head's last '/' is measured, since the limit holds for each name, not for
// the path.
std::string FitFileName(const std::string& head, const std::string& tail) {
    const std::size_t slash = head.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t nameSize = head.size() - nameStart + tail.size();
    // Left as it is when it fits, or when tail alone reaches the limit and cutting head cannot
    // help.
    if (nameSize <= NAME_MAX || tail.size() >= NAME_MAX) return head + tail;
    // Example: a 250-byte name and a 10-byte tail make 260, so 5 bytes come off the end of head.
    std::size_t cut = head.size() - (nameSize - NAME_MAX);
    // Not inside a character: a continuation byte at the cut belongs to the one before.
    while (cut > nameStart && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) --cut;
    return head.substr(0, cut) + tail;
}

} // namespace kr
