#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace kr {

// A file name reached once, name by name, through descriptors: the folder it lies
// in, held open, and its last name there. Everything that follows is done
// relative to that folder and never follows a link, so that another user (or
// another window) who changes a name on the path afterwards cannot make a check
// and the act it allows meet two different files.
//
// Links on the path, folders' and the last name's, are followed as the system
// follows them, each read from a descriptor of its own and judged as it is read:
// a link in a world-writable sticky folder (/tmp) is followed only when it is this
// user's or the folder owner's, whatever /proc/sys/fs/protected_symlinks says;
// any user may plant one there. The last name may stand for no file yet.
class TReachedName {
public:
    enum class tState {
        Reached,      // Folder() and Name() hold the file's place
        Untrusted,    // a link that another user may have planted is on the way
        Unreachable,  // a folder on the way is missing or no folder, links loop, or the path is empty
    };

    // How the last name is taken: followed where it is a link, or as it stands (for a
    // name the program makes, where a link is just a name that is taken).
    enum class tLast { Follow, AsItStands };

    TReachedName() = default;
    explicit TReachedName(const std::string& path, tLast last = tLast::Follow);
    // The same from a folder already held (`folder`, whose path is `folderPath`,
    // ending in "/"): a relative `path` is walked from there, so that a file beside
    // another one is reached in the very folder that was reached for it.
    TReachedName(int folder, const std::string& folderPath, const std::string& path, tLast last = tLast::Follow);
    ~TReachedName();
    TReachedName(TReachedName&& other) noexcept;
    TReachedName& operator=(TReachedName&& other) noexcept;
    TReachedName(const TReachedName&) = delete;
    TReachedName& operator=(const TReachedName&) = delete;

    tState State() const { return state_; }
    bool Reached() const { return state_ == tState::Reached; }
    bool Untrusted() const { return state_ == tState::Untrusted; }
    // errno of the step that made it Unreachable.
    int Error() const { return error_; }
    // The folder (O_PATH), -1 unless reached.
    int Folder() const { return folder_; }
    // The last name, without "/".
    const std::string& Name() const { return name_; }
    // The path walked to it, links put in their places (for messages and for
    // telling two names of one file apart); the folder part ends in "/".
    const std::string& FolderPath() const { return folderPath_; }
    std::string Path() const { return folderPath_ + name_; }
    // The folder as it was when reached.
    const struct stat& FolderStat() const { return folderStat_; }

    // What stands at `name` (the last name when empty) in the folder now, links not
    // followed: false when nothing does (st is zeroed then).
    bool Look(struct stat& st, const std::string& name = {}) const;
    // openat(Folder(), name, flags | O_NOFOLLOW | O_CLOEXEC, mode): a link put at
    // the name meanwhile is never followed (ELOOP).
    int Open(int flags, mode_t mode = 0, const std::string& name = {}) const;
    // Whether the file `st` in this folder may be written (or followed, for a
    // link) under the rule for world-writable sticky folders.
    bool MayUse(const struct stat& st) const;

private:
    void Close();
    tState state_ = tState::Unreachable;
    int error_ = 0;
    int folder_ = -1;
    std::string name_;
    std::string folderPath_;
    struct stat folderStat_ {};
};

// The same file: same device and inode.
bool SameFile(const struct stat& a, const struct stat& b);
// Opens the file that the descriptor `fd` holds once more, with `flags` (the
// same file, whatever now stands at any of its names); -1 with errno set.
int ReopenFile(int fd, int flags);
// Whether this user may write the file held open as `fd` (its permission bits
// and ACL, as the system judges them), whatever its names are now.
bool MayWriteFile(int fd);

// A file name that fits the system's limit of 255 bytes: `head` + `tail`, with
// `head` shortened (never inside a multi-byte character) as far as needed.
// `tail` is what makes the name what it is (a time stamp, an extension).
std::string FitFileName(const std::string& head, const std::string& tail);

} // namespace kr
