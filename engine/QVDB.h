#pragma once

#include "engine/QVDBFileStream.h"
#include "engine/QVDBRowChange.h"
#include "engine/QVDBTableList.h"
#include "platform/core/DateTime.h"
#include "platform/core/FileClaim.h"
#include "platform/core/ReadOnlyMark.h"
#include "platform/core/StringList.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace kr {

class tcQVDBTableAbstract;
class TReachedName;
class TReplacingFile;

// One container database: a file holding any number of named tables, read whole
// into memory by Load and written whole by Save.
class tcQVDB {
public:
    // Result codes of Load and Save.
    static constexpr std::int32_t kOk = 0;
    static constexpr std::int32_t kOpenFailed = -1;      // Load: existing file not readable
    static constexpr std::int32_t kWrongPassword = -3;   // Load
    static constexpr std::int32_t kSaveFailed = -6;      // Save: old file left untouched
    static constexpr std::int32_t kDamagedFile = -7;     // Load: not a sound database file
    static constexpr std::int32_t kSaveDamagedFile = -8; // Save: failed, and the file on disk is damaged
    static constexpr std::int32_t kNoFileName = -9;      // Save
    static constexpr std::int32_t kInUse = -10;          // Load: another process has the file open to write it
    static constexpr std::int32_t kChangedOnDisk = -11;  // Save: the file is not the one read or last written
    static constexpr std::int32_t kUntrustedLink = -12;  // Load, Save: a link another user may have planted

    static constexpr std::uint32_t kMinFileSize = 2048;

    using TFileChangedEvent = std::function<void(tcQVDB*)>;
    using TRecordWrittenEvent = std::function<void(tcQVDB*, tcQVDBTableAbstract*, std::int32_t)>;
    using TRowChangedEvent = std::function<void(tcQVDB*, tcQVDBTableAbstract*, std::int32_t, tRowChange)>;

    tcQVDB(const std::string& fileName, const std::string& password);
    // Frees the tables and gives the file its normal attributes back. Does not save.
    virtual ~tcQVDB();
    tcQVDB(const tcQVDB&) = delete;
    tcQVDB& operator=(const tcQVDB&) = delete;

    std::string FileName;               // whole: the container does not store it
    std::int32_t FileSize = 0;
    std::uint8_t HeaderFlag = 0;
    bool Modified = false;
    std::int32_t ScrambleKey = 0;
    std::string Description;            // bounded, capacity 30
    std::int32_t VersionMajor = 0;
    std::int32_t VersionMinor = 0;
    bool Backup = false;
    std::uint32_t PasswordCheck = 0;
    std::unique_ptr<tcQVDBTableList> Tables;
    TFileChangedEvent OnFileChanged;
    TRecordWrittenEvent OnRecordWritten;
    // Called after every change of any table's rows, writes (after OnRecordWritten),
    // deletes and clears alike: whoever keeps something derived from the rows keeps
    // it up to date here alone. A deleted row comes back only through Append, which
    // tells it as written.
    TRowChangedEvent OnRowChanged;

    std::int32_t Load();
    // Makes the database a new one at its file name, without reading anything: a
    // file that stands there is claimed as Load claims one, and stays as it is
    // until the first save replaces it (as a save replaces a file: that file and no
    // other); where none stands, one is made as Load makes a missing file.
    std::int32_t Create();
    std::int32_t Save();
    std::int32_t TableCount() const;
    std::int32_t OpenTable(std::int32_t kind, const std::string& name, std::int32_t recordSize);
    std::int32_t IndexOfTable(const std::string& name) const;
    tcQVDBTableAbstract* GetTable(std::int32_t index) const;
    void GetTableNames(TStrings& strings) const;
    TDateTime FileDate() const;
    std::uint32_t PasswordCheckValue(const std::string& password) const;
    std::int32_t ReadFromStream(tcQVDBFileStream& stream);
    // Whether a failed save left the file on disk damaged (it no longer loads); the
    // tables in memory are whole. Cleared by the next save that succeeds.
    bool FileDamaged() const { return fileDamaged_; }
    // Whether this process may write the file: it holds the file's claim (or the
    // file system keeps no locks) and the user may write it. A reader who may not
    // write the file reads it without a claim, and no save ever writes it.
    bool MayWrite() const { return mayWrite_; }
    // Set before Load: the file is only read, without a claim, even by a user who
    // may write it (a look at a file that another object or process has open), and
    // no save writes it.
    bool ReadOnly = false;
    // Set before Load: a file missing at the name is not made; Load fails instead
    // (an open of a file that was there a moment ago makes nothing of its name).
    bool MustExist = false;
    // Set for one Save: it replaces the file even when that changed on disk since it
    // was read or last written (the user said so).
    bool ReplaceChangedFile = false;
    // Saves the database in a new file (0600) and makes it that file's: where the
    // file read was changed by another program and the user keeps that one, the
    // entries of this window go there. The file takes the first of the names
    // nameFor(1), nameFor(2), ... (all in one folder) that no file has, and never
    // replaces a file, also not one that another process puts at a name meanwhile;
    // `saved` gets the name. In a folder where no file can be renamed (append-only)
    // it is made at its name and written there.
    std::int32_t SaveToNewFile(const std::function<std::string(int)>& nameFor, std::string& saved);
    // After a Save that wrote the file with Backup set: why no backup copy was made
    // (the system's reason); empty when it was made.
    const std::string& BackupFailure() const { return backupFailure_; }

private:
    // Answer of SaveByReplacing when the file is to be written in place instead.
    static constexpr std::int32_t kNoReplacement = 1;
    // Answer of the steps of Load and Create when the name changed while it was
    // reached (a link or a file put there meanwhile): it is reached again.
    static constexpr std::int32_t kMoved = 2;

    // Load (read) or Create: the file name is reached once, and the file that
    // stands there is the one used.
    std::int32_t Reach(bool read);
    std::int32_t LoadFrom(const TReachedName& at);
    std::int32_t CreateAt(const TReachedName& at);
    // Claims the file opened as `fd` (the claim's from now on) and gives back the
    // write permission that a killed process's mark took.
    std::int32_t ClaimOpened(int fd, const TReachedName& at, struct stat& claimed);
    // Makes the existing file `st`, opened as `fd`, this database's; an empty one
    // (`grow`) gets the least size of a database file.
    std::int32_t AdoptExisting(int fd, const TReachedName& at, const struct stat& st, bool grow);
    // Makes a new file at the name, where none stands.
    std::int32_t MakeAt(const TReachedName& at);
    // The claimed file is the database's, empty.
    std::int32_t Adopted();

    std::int32_t WriteToStream(tcQVDBFileStream& stream);
    // Tells OnFileChanged, then writes the whole file; newSize is its size then.
    std::int32_t WriteFile(tcQVDBFileStream& stream, std::int32_t& newSize);
    // Writes the whole file to the new file of `replacing`, which takes over the
    // ownership of the file open as `likeFd` first (none when -1). kNoReplacement
    // where no file can be made there, or where it cannot take that ownership and
    // that file can be written where it stands.
    std::int32_t WriteNewFile(TReplacingFile& replacing, int likeFd, std::int32_t& newSize);
    // Replaces the file checked (open as `checkedFd`, -1 where none stood) by a new
    // file, and no other file: kChangedOnDisk when another one stands there now.
    std::int32_t SaveByReplacing(const TReachedName& at, int checkedFd, bool replaceChanged, std::int32_t& newSize);
    // Writes the file open as `targetFd` where it stands.
    std::int32_t SaveInPlace(int targetFd, std::int32_t& newSize);
    // The two ways of SaveToNewFile: a file of its own beside, then given the first
    // free name (kNoReplacement where that cannot be done), or the file made at the
    // first free name and written in place. The folder is `at`'s.
    std::int32_t SaveByNaming(const TReachedName& at, const std::function<std::string(int)>& nameFor,
                              std::string& name, std::int32_t& newSize);
    std::int32_t SaveToMadeFile(const TReachedName& at, const std::function<std::string(int)>& nameFor,
                                std::string& name, std::int32_t& newSize);
    // The file just written (the claimed one) is the database's: remembered as
    // written, and marked read-only while the database stays open.
    void Written(std::int32_t newSize);
    // The backup copy of the file just written, when Backup is set.
    void MakeBackup();

    // The file as this process read or last wrote it: a save that finds another
    // file or other content at the name does not replace it unasked.
    struct tIdentity {
        bool known = false;  // false: no file is expected at the name
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        struct timespec mtime {};
    };
    static tIdentity IdentityOf(const struct stat& st);
    static bool SameIdentity(const tIdentity& a, const tIdentity& b);
    // Remembers `known`, or the claimed file as it is now.
    void RememberFile(const struct stat* known = nullptr);
    // Whether `st` is the file as this process read or last wrote it.
    bool IsFileRead(const struct stat& st) const;

    // The write bits taken from the file while it is open, for this file only.
    TReadOnlyMark readOnly_;
    // This process's claim to be the file's one writer, held from Load on.
    TFileClaim claim_;
    tIdentity identity_;
    bool mayWrite_ = true;
    bool fileDamaged_ = false;
    std::string backupFailure_;
};

} // namespace kr
