#pragma once

#include "DateTime.h"

#include <cstdint>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace kr {

// A file's existence; a directory of that name counts too.
bool FileExists(const std::string& name);
bool DirectoryExists(const std::string& name);
// What a name stands for when it is no regular file ("a folder", "a named pipe",
// "a device", "a socket", "a special file"), links followed; empty for a regular
// file or none at all.
// Asked before a file is opened, since opening a named pipe waits for a writer.
std::string NonRegularFileKind(const std::string& name);
// Size in bytes; 0 for a missing file.
std::int64_t FileSizeByName(const std::string& name);
// Last-write date and time (local); 0 for a missing file.
TDateTime FileDate(const std::string& name);

// Attribute word: 0 normal, 1 read-only. Read-only takes the write permission bits
// away; normal gives the owner's write permission back (TReadOnlyMark gives back
// exactly what it took). A folder is never touched. Answers false on failure.
enum : std::uint32_t { faNormal = 0, faReadOnly = 1 };
bool SetFileAttr(const std::string& name, std::uint32_t attr);
std::uint32_t GetFileAttr(const std::string& name);  // faReadOnly when not writable

bool DeleteFile(const std::string& name);
// Copies source to target, replacing an existing target. The copy is written to a
// file of its own beside the target and renamed over it (see TReplacingFile), so a
// failed copy leaves no half file; its leftovers are named after the source, so a
// backup beside its database shares the database's. It gets the source's
// permissions (plus the owner's write), owner, group, ACL and extended attributes,
// as far as the system lets it (see TakeOverOwnership). On failure errno says why.
bool CopyFile(const std::string& source, const std::string& target);
// The same from the file held open as `sourceFd` (any access, O_PATH too) to the
// name reached as `target`; its leftovers are named after `family`.
bool CopyFile(int sourceFd, const class TReachedName& target, const std::string& family);
// Renames over an existing target (atomic on one file system).
bool RenameFile(const std::string& from, const std::string& to);
bool IsDirectoryWritable(const std::string& dir);
bool IsWritable(const std::string& name);

// A name that is a symbolic link leading to no file: one missing, or a loop.
bool IsLinkToNothing(const std::string& name);
// The names in the folder open as `dirFd` (also one opened O_PATH), without "."
// and ".."; none when it cannot be listed.
std::vector<std::string> FolderEntries(int dirFd);

// Gives an open file the permission bits of `like` (plus `addMode`), its owner and
// group, ACL and extended attributes, as far as the system allows; false when any
// of them could not be taken over. Rights given through a group or an ACL are kept
// only where the group and the ACL could be given too. Nothing to take (true) when
// `like` does not exist.
bool TakeOverOwnership(int fd, const std::string& like, std::uint32_t addMode = 0);
// The same from the file held open as `likeFd` (any access, O_PATH too), whatever
// stands at its name now.
bool TakeOverOwnership(int fd, int likeFd, std::uint32_t addMode = 0);

// Name parts. "/" separates directories.
std::string ExtractFilePath(const std::string& name);  // up to and including the last "/"
std::string ExtractFileName(const std::string& name);  // behind the last "/"
// The extension of the last path component: from its last "." on, the dot included;
// empty without one. Dots in folder names and a hidden file's leading dot are no
// extension ("/a/my.dir/keys" and "/a/.keyroll" have none).
std::string ExtractFileExt(const std::string& name);
// Replaces that extension, or appends ext when there is none; the folders stay.
std::string ChangeFileExt(const std::string& name, const std::string& ext);
// The same, in the letter case the name uses: a name whose extension already is ext
// whatever its case stays as it is, and an all lower-case extension gives ext in
// lower case ("keys.dbf" -> "keys.dbt", "KEYS.DBF" -> "KEYS.DBT").
std::string ChangeFileExtKeepCase(const std::string& name, const std::string& ext);

// Finds a file in the directory of `name` whose name equals name's last part
// without regard to ASCII letter case ("x.dbt" for "X.DBT"). Answers the exact
// name when that exists, otherwise the first match, otherwise `name` unchanged.
std::string FindFileIgnoreCase(const std::string& name);

// Absolute path of the running program's directory, ending in "/".
std::string ProgramDirectory();

} // namespace kr
