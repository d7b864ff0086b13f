#pragma once

#include "DateTime.h"

#include <cstdint>
#include <string>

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
// away; normal gives back exactly the bits that read-only took (group and others
// included), or the owner's write permission for a file it did not mark. A folder
// is never touched. Answers false on failure.
enum : std::uint32_t { faNormal = 0, faReadOnly = 1 };
bool SetFileAttr(const std::string& name, std::uint32_t attr);
std::uint32_t GetFileAttr(const std::string& name);  // faReadOnly when not writable

bool DeleteFile(const std::string& name);
// Copies source to target, replacing an existing target. The copy is written
// beside the target and renamed over it, so a failed copy leaves no half file; it
// gets the source's permissions (plus the owner's write), owner and group.
bool CopyFile(const std::string& source, const std::string& target);
// Renames over an existing target (atomic on one file system).
bool RenameFile(const std::string& from, const std::string& to);
bool IsDirectoryWritable(const std::string& dir);
bool IsWritable(const std::string& name);

// The file a name stands for: symbolic links are followed to the file they point
// to, also one that does not exist yet. Any other name comes back unchanged.
std::string ResolveLinks(const std::string& name);

// Replacing a file: the new content goes to a file beside it first, which is then
// renamed over it. The name of that file is derived from the target's, so that one
// left by a killed write is replaced by the next write of the same target, and it
// fits the folder's name limit however long the target's name is.
std::string ReplacementName(const std::string& target);
// Creates `name` new and private (mode 0600), open with `access` (O_WRONLY or
// O_RDWR): one left over is removed first, and the create is exclusive, so it never
// writes through a link put there. The descriptor, or -1.
int CreatePrivateFile(const std::string& name, int access);
// Gives an open file the permission bits of `like` (plus `addMode`), and its owner
// and group as far as the system allows; false when the owner or the group could
// not be taken over. Nothing to take (true) when `like` does not exist.
bool TakeOverOwnership(int fd, const std::string& like, std::uint32_t addMode = 0);
// Flushes the folder that holds `name`, so that a rename into it survives a power cut.
bool SyncFolderOf(const std::string& name);
// Writes the whole content of the open file `fromFd` over the existing file
// `target`, where it stands: links, owner and permissions stay. Room for a longer
// content is taken before a byte is written, so a full disk leaves the old content.
bool OverwriteFile(int fromFd, const std::string& target);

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
