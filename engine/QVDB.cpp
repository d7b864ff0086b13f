#include "engine/QVDB.h"

#include "engine/QVDBFileFormat.h"
#include "engine/QVDBTable.h"
#include "platform/core/BoundedString.h"
#include "platform/core/FileUtils.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/ReachedName.h"
#include "platform/core/ReplacingFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kr {

tcQVDB::tcQVDB(const std::string& fileName, const std::string& password)
    : FileName(fileName), Tables(std::make_unique<tcQVDBTableList>(this)) {
    if (!password.empty()) PasswordCheck = PasswordCheckValue(password);
}

tcQVDB::~tcQVDB() {
    Tables.reset();
    if (!FileName.empty()) readOnly_.GiveBack(FileName);
}

std::uint32_t tcQVDB::PasswordCheckValue(const std::string& password) const {
    const std::string pw = Bounded(password, 255);
    std::uint32_t s = static_cast<std::uint32_t>(pw.size());
    for (unsigned char c : pw) s += c;
    return s * s - static_cast<std::uint32_t>(TableCount());
}

std::int32_t tcQVDB::TableCount() const { return Tables ? Tables->Count() : 0; }

std::int32_t tcQVDB::OpenTable(std::int32_t kind, const std::string& name, std::int32_t recordSize) {
    const std::int32_t i = IndexOfTable(name);
    return i >= 0 ? i : Tables->AddTable(kind, name, recordSize);
}

std::int32_t tcQVDB::IndexOfTable(const std::string& name) const { return Tables->IndexOfTable(name); }

tcQVDBTableAbstract* tcQVDB::GetTable(std::int32_t index) const { return Tables->Table(index); }

void tcQVDB::GetTableNames(TStrings& strings) const {
    strings.Clear();
    for (std::int32_t i = 0; i < TableCount(); ++i) strings.Add(Tables->Name(i));
}

TDateTime tcQVDB::FileDate() const { return kr::FileDate(FileName); }

tcQVDB::tIdentity tcQVDB::IdentityOf(const struct stat& st) {
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

bool tcQVDB::SameIdentity(const tIdentity& a, const tIdentity& b) {
    return a.known == b.known && a.dev == b.dev && a.ino == b.ino && a.size == b.size &&
           a.mtime.tv_sec == b.mtime.tv_sec && a.mtime.tv_nsec == b.mtime.tv_nsec;
}

void tcQVDB::RememberFile(const struct stat* known) {
    struct stat st {};
    const int fd = claim_.Descriptor();
    if (!known && fd >= 0 && ::fstat(fd, &st) == 0) known = &st;
    identity_ = known ? IdentityOf(*known) : tIdentity{};
}

bool tcQVDB::IsFileRead(const struct stat& st) const {
    return identity_.known && SameIdentity(identity_, IdentityOf(st));
}

namespace {
// How often a name that another process changes while it is reached is reached again.
constexpr int kReachAttempts = 8;
} // namespace

std::int32_t tcQVDB::Load() { return Reach(true); }

std::int32_t tcQVDB::Create() { return Reach(false); }

std::int32_t tcQVDB::Reach(bool read) {
    if (FileName.empty()) {
        FileSize = 0;
        return kOk;
    }
    for (int attempt = 0; attempt < kReachAttempts; ++attempt) {
        const TReachedName at(FileName);
        if (at.Untrusted()) return kUntrustedLink;
        if (!at.Reached()) return kOpenFailed;
        const std::int32_t rc = read ? LoadFrom(at) : CreateAt(at);
        if (rc != kMoved) return rc;
    }
    return kOpenFailed;
}

std::int32_t tcQVDB::ClaimOpened(int fd, const TReachedName& at, struct stat& claimed) {
    switch (claim_.TakeOpened(fd, at)) {
    case TFileClaim::Busy: return kInUse;
    case TFileClaim::Moved: return kMoved;
    case TFileClaim::Failed: return kOpenFailed;
    default: break;
    }
    claimed = claim_.Stat();
    // Only a mark a killed process left needs giving back; the owner may, through
    // the descriptor of the very file claimed.
    if (!(claimed.st_mode & S_IWUSR) && ::fchmod(claim_.Descriptor(), (claimed.st_mode & 07777) | S_IWUSR) == 0)
        ::fstat(claim_.Descriptor(), &claimed);
    return kOk;
}

std::int32_t tcQVDB::LoadFrom(const TReachedName& at) {
    tcQVDBFileStream stream(FileName);
    stream.Locality = 1;
    stream.Share = 3;
    // A named pipe would wait for a writer: nothing here waits.
    int fd = at.Open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP) return kMoved;  // a link put at the name since it was reached
        if ((errno != ENOENT && errno != ENAMETOOLONG) || MustExist) return kOpenFailed;
        if (ReadOnly) {
            FileSize = 0;
            return kOk;  // nothing to read, and nothing is made
        }
        return MakeAt(at);
    }
    // Every decision below is made on the file opened, and the file read is that file.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kOpenFailed;
    }
    if (st.st_size == 0) {
        if (ReadOnly) {
            ::close(fd);
            mayWrite_ = false;
            FileSize = 0;
            return kOk;
        }
        return AdoptExisting(fd, at, st, true);
    }
    // Whoever may write the file (or give it back the write permission a killed
    // process took) claims it first and touches it only then; a reader who may not
    // write it reads it as it is.
    const uid_t euid = ::geteuid();
    mayWrite_ = !ReadOnly && (euid == 0 || euid == st.st_uid || MayWriteFile(fd));
    struct stat claimed = st;
    if (mayWrite_) {
        if (const std::int32_t rc = ClaimOpened(fd, at, claimed); rc != kOk) return rc;
        fd = claim_.Descriptor();
    }
    std::int32_t rc = kOpenFailed;
    if (stream.AttachForReading(fd, claimed.st_size) == 0) rc = ReadFromStream(stream);
    stream.Close();
    // What was looked at is the file read: a change made to it meanwhile by a
    // program that takes no claim is one on disk.
    RememberFile(&claimed);
    if (mayWrite_)
        readOnly_.Take(fd, claimed);
    else
        ::close(fd);
    if (rc == kDamagedFile) {
        // Nothing of a refused file stays, and nothing is left to save over it.
        Tables->Clear();
        Modified = false;
    }
    return rc;
}

std::int32_t tcQVDB::AdoptExisting(int fd, const TReachedName& at, const struct stat& st, bool grow) {
    // An empty file that another user put in a folder that everyone may write to
    // would get the entries: it is not made this database's.
    if (!at.MayUse(st)) {
        ::close(fd);
        return kUntrustedLink;
    }
    mayWrite_ = true;
    struct stat claimed {};
    if (const std::int32_t rc = ClaimOpened(fd, at, claimed); rc != kOk) return rc;
    // An empty file gets the database's least size, through the file claimed.
    const int w = grow ? ReopenFile(claim_.Descriptor(), O_WRONLY) : -1;
    if (w >= 0) {
        (void)::ftruncate(w, static_cast<off_t>(kMinFileSize));
        ::close(w);
    }
    return Adopted();
}

std::int32_t tcQVDB::MakeAt(const TReachedName& at) {
    mayWrite_ = true;
    // Made where no file has the name; one that appears meanwhile is never opened
    // with it, nor truncated: it is looked at again as an existing file.
    const int fd = at.Open(O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return kMoved;
        // A name the system does not take: nothing is made, and the save says so.
        FileSize = 0;
        return kOk;
    }
    (void)::fchmod(fd, 0600);  // whatever the umask
    (void)::ftruncate(fd, static_cast<off_t>(kMinFileSize));
    struct stat claimed {};
    if (const std::int32_t rc = ClaimOpened(fd, at, claimed); rc != kOk) return rc == kMoved ? kOpenFailed : rc;
    return Adopted();
}

std::int32_t tcQVDB::Adopted() {
    struct stat st {};
    if (::fstat(claim_.Descriptor(), &st) != 0) return kOpenFailed;
    RememberFile(&st);
    readOnly_.Take(claim_.Descriptor(), st);
    FileSize = 0;
    return kOk;
}

std::int32_t tcQVDB::CreateAt(const TReachedName& at) {
    const int fd = at.Open(O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ELOOP) return kMoved;
        return errno == ENOENT || errno == ENAMETOOLONG ? MakeAt(at) : kOpenFailed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kOpenFailed;
    }
    // The file the user agreed to overwrite stays as it is until the new database
    // is saved over it, as a save replaces a file: exactly this file, claimed now.
    return AdoptExisting(fd, at, st, false);
}

std::int32_t tcQVDB::ReadFromStream(tcQVDBFileStream& stream) {
    FileSize = stream.GetSize();
    const auto fileSize = static_cast<std::uint32_t>(FileSize < 0 ? 0 : FileSize);
    std::uint8_t hdr[qvdb::kHeaderSize];
    stream.SetPosition(0);
    if (fileSize < qvdb::kHeaderSize || qvdb::ReadAll(stream, hdr, sizeof hdr) != 0) return kDamagedFile;
    // A zero magic: a save in place that did not finish (the magic is written last).
    if (GetLE32(hdr + qvdb::kHdrMagic) == 0) return kDamagedFile;
    Description = ReadBoundedString(hdr + qvdb::kHdrDescription, 30);
    ScrambleKey = GetLE32s(hdr + qvdb::kHdrScrambleKey);
    HeaderFlag = hdr[qvdb::kHdrFlag];
    if (GetLE32(hdr + qvdb::kHdrPasswordCheck) != PasswordCheck) return kWrongPassword;

    const std::uint32_t tableCount = GetLE32(hdr + qvdb::kHdrTableCount);
    const std::uint32_t dirOffset = GetLE32(hdr + qvdb::kHdrDirOffset);
    const std::uint32_t dataOffset = GetLE32(hdr + qvdb::kHdrDataOffset);
    if (tableCount == 0) return kOk;
    // Every table takes at least a directory entry and a table definition, and a
    // block header in the data part; a count the file cannot hold is damage.
    if (dirOffset > fileSize || dataOffset > fileSize ||
        tableCount > (fileSize - dirOffset) / (qvdb::kDirEntrySize + qvdb::kTableDefSize) ||
        tableCount > (fileSize - dataOffset) / qvdb::kBlockHeaderSize)
        return kDamagedFile;
    stream.SetPosition(static_cast<std::int32_t>(dirOffset));
    if (std::int32_t rc = Tables->ReadDirectory(static_cast<std::int32_t>(tableCount), stream)) return rc;
    stream.SetPosition(static_cast<std::int32_t>(dataOffset));
    return Tables->ReadData(stream);
}

std::int32_t tcQVDB::WriteToStream(tcQVDBFileStream& stream) {
    std::uint8_t hdr[qvdb::kHeaderSize] = {};
    std::memcpy(hdr + qvdb::kHdrMagic, "QVDB\0\1\0", 7);
    WriteBoundedString(hdr + qvdb::kHdrDescription, 30, Description);
    PutLE32(hdr + qvdb::kHdrVersionMajor, static_cast<std::uint32_t>(VersionMajor));
    PutLE32(hdr + qvdb::kHdrVersionMinor, static_cast<std::uint32_t>(VersionMinor));
    PutLE32(hdr + qvdb::kHdrTableCount, static_cast<std::uint32_t>(TableCount()));
    PutLE32(hdr + qvdb::kHdrDirOffset, qvdb::kHeaderSize);
    PutLE32(hdr + qvdb::kHdrScrambleKey, static_cast<std::uint32_t>(ScrambleKey));
    PutLE32(hdr + qvdb::kHdrPasswordCheck, PasswordCheck);
    hdr[qvdb::kHdrFlag] = HeaderFlag;

    stream.SetPosition(0);
    if (std::int32_t rc = qvdb::WriteAll(stream, hdr, sizeof hdr)) return rc;
    if (std::int32_t rc = Tables->WriteDirectory(stream)) return rc;
    const std::int32_t dataOffset = stream.GetPosition();
    if (dataOffset < 0) return tQVFileStream::kShortTransfer;
    PutLE32(hdr + qvdb::kHdrDataOffset, static_cast<std::uint32_t>(dataOffset));
    stream.SetPosition(0);
    if (std::int32_t rc = qvdb::WriteAll(stream, hdr, sizeof hdr)) return rc;
    stream.SetPosition(dataOffset);
    return Tables->WriteData(stream);
}

std::int32_t tcQVDB::WriteFile(tcQVDBFileStream& stream, std::int32_t& newSize) {
    if (stream.GetSize() != FileSize && OnFileChanged) OnFileChanged(this);
    const std::int32_t rc = WriteToStream(stream);
    newSize = stream.GetSize();
    return rc;
}

std::int32_t tcQVDB::WriteNewFile(TReplacingFile& replacing, int likeFd, std::int32_t& newSize) {
    const int fd = replacing.Create(O_WRONLY);
    // Nothing can be made beside the database (a folder the user may not write):
    // the file is written where it stands instead.
    if (fd < 0) return kNoReplacement;
    tcQVDBFileStream stream(FileName);
    stream.Access = 1;
    stream.Attach(fd);
    stream.SetSize(static_cast<std::int32_t>(kMinFileSize));
    if (stream.GetSize() != static_cast<std::int32_t>(kMinFileSize)) return kSaveFailed;
    // The new file is the database's own before it holds a byte: its permissions,
    // owner, group, ACL and extended attributes. Where the system does not let it
    // take them over, a file that can be written where it stands keeps them that way.
    if (likeFd >= 0 && !TakeOverOwnership(fd, likeFd) && MayWriteFile(likeFd)) return kNoReplacement;
    const std::int32_t rc = WriteFile(stream, newSize);
    stream.Close();
    return rc == 0 ? kOk : kSaveFailed;
}

std::int32_t tcQVDB::SaveByReplacing(const TReachedName& at, int checkedFd, bool replaceChanged,
                                     std::int32_t& newSize) {
    // A file of this save's own beside the database, which no other save touches.
    TReplacingFile replacing(at);
    if (const std::int32_t rc = WriteNewFile(replacing, checkedFd, newSize); rc != kOk) return rc;
    struct stat checked {};
    const bool wasThere = checkedFd >= 0 && ::fstat(checkedFd, &checked) == 0;
    // It replaces the file checked and no other; where none stood, it takes the
    // name only while no file has it.
    const auto expected = [&](const struct stat& out) {
        if (out.st_mode == 0) return true;
        return wasThere && SameFile(out, checked) && (replaceChanged || IsFileRead(out));
    };
    // The new file is locked from its making on: it takes over the claim as it takes
    // the name, so that no other process can claim the name in between.
    int kept = -1;
    switch (replacing.CommitOver(expected, &kept)) {
    case TReplacingFile::tPlaced::Placed: claim_.Adopt(kept); return kOk;
    case TReplacingFile::tPlaced::Changed: return kChangedOnDisk;
    default: return kSaveFailed;
    }
}

std::int32_t tcQVDB::SaveInPlace(int targetFd, std::int32_t& newSize) {
    // The whole new content is made in memory before the file is touched; the old
    // content stays in memory until the new one is complete on the disk. The magic
    // is written last, so a file cut short by a crash is refused as damaged.
    tcQVDBFileStream stream(FileName);
    stream.OpenMode = 3;
    stream.Access = 1;
    stream.SetSize(static_cast<std::int32_t>(kMinFileSize));
    if (stream.Open() != 0) return kSaveFailed;
    std::int32_t rc = WriteFile(stream, newSize);
    // Written through the very file that was checked, wherever its name now leads.
    const int fd = rc == 0 ? ReopenFile(targetFd, O_RDWR) : -1;
    if (rc == 0) rc = fd < 0 ? tQVFileStream::kShortTransfer : stream.OverwriteFile(fd, qvdb::kMagicSize);
    if (fd >= 0) ::close(fd);
    stream.Close();
    // Written where it stands, also when the old bytes were put back: the file is
    // this process's as it is now.
    struct stat st {};
    if (::fstat(targetFd, &st) == 0) RememberFile(&st);
    if (rc == tQVFileStream::kTargetDamaged) fileDamaged_ = true;
    return rc == 0 ? kOk : kSaveFailed;
}

std::int32_t tcQVDB::Save() {
    if (!Modified) return kOk;
    if (FileName.empty()) return kNoFileName;
    const bool replaceChanged = ReplaceChangedFile;
    ReplaceChangedFile = false;
    // A file that an earlier save left damaged stays so until a save succeeds.
    const auto failed = [this] { return fileDamaged_ ? kSaveDamagedFile : kSaveFailed; };
    if (!mayWrite_) return failed();

    // The whole file goes to a temporary file beside the database first; only a
    // complete one replaces it, so a failed save leaves the old file as it was. A
    // name that is a link stays one: the file it points to is the one replaced, and
    // links that lead round in a loop lead to no file to replace.
    const TReachedName at(FileName);
    if (at.Untrusted()) return kUntrustedLink;
    if (!at.Reached()) return failed();
    // What stands at the name is taken hold of once (a link as itself, and a file
    // this user may not even read), and everything is decided on it.
    int checkedFd = at.Open(O_PATH);
    struct stat checked {};
    if (checkedFd >= 0 && ::fstat(checkedFd, &checked) != 0) checked = {};
    if (checkedFd < 0 && errno != ENOENT) return failed();
    const auto done = [&](std::int32_t rc) {
        if (checkedFd >= 0) ::close(checkedFd);
        return rc;
    };
    if (checkedFd >= 0) {
        // Another program put another file or content at the name: not replaced unasked.
        if (!S_ISREG(checked.st_mode) || (!replaceChanged && !IsFileRead(checked))) return done(kChangedOnDisk);
        readOnly_.GiveBack(FileName);
        // A file the user may not write is never replaced by one of the user's own.
        if (!MayWriteFile(checkedFd)) return done(failed());
    }
    std::int32_t newSize = 0;
    std::int32_t rc = SaveByReplacing(at, checkedFd, replaceChanged, newSize);
    if (rc == kNoReplacement) rc = checkedFd >= 0 ? SaveInPlace(checkedFd, newSize) : kSaveFailed;
    if (rc == kChangedOnDisk) return done(rc);
    if (rc != kOk) return done(failed());
    Written(newSize);
    MakeBackup();
    return done(kOk);
}

void tcQVDB::MakeBackup() {
    backupFailure_.clear();
    if (!Backup) return;
    // Beside the name the database was opened by, and never longer than a name may be.
    const TReachedName at(FitFileName(FileName, "_" + FormatDateTime("YYYYMMDD_HHNNSS", Now()) + ".BAK"),
                          TReachedName::tLast::AsItStands);
    if (!CopyFile(claim_.Descriptor(), at, FileName)) backupFailure_ = std::strerror(errno);
}

void tcQVDB::Written(std::int32_t newSize) {
    fileDamaged_ = false;
    FileSize = newSize;
    struct stat st {};
    const int fd = claim_.Descriptor();
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        RememberFile(&st);
        // Marked read-only through the file written, not by its name.
        readOnly_.Take(fd, st);
    }
    Modified = false;
}

namespace {
// How many names a save to a new file tries before it gives up.
constexpr int kNewNames = 1000;
} // namespace

std::int32_t tcQVDB::SaveByNaming(const TReachedName& at, const std::function<std::string(int)>& nameFor,
                                  std::string& name, std::int32_t& newSize) {
    // Its leftovers are the database's family: the next save of the database removes them.
    TReplacingFile replacing(at, ExtractFileName(FileName));
    if (const std::int32_t rc = WriteNewFile(replacing, -1, newSize); rc != kOk) return rc;
    for (int n = 1; n <= kNewNames; ++n) {
        name = nameFor(n);
        int kept = -1;
        switch (replacing.CommitAsNew(name, &kept)) {
        case TReplacingFile::tPlaced::Placed: claim_.Adopt(kept); return kOk;
        case TReplacingFile::tPlaced::NameTaken: continue;
        case TReplacingFile::tPlaced::Unsupported: return kNoReplacement;
        default: return kSaveFailed;
        }
    }
    return kSaveFailed;
}

std::int32_t tcQVDB::SaveToMadeFile(const TReachedName& at, const std::function<std::string(int)>& nameFor,
                                    std::string& name, std::int32_t& newSize) {
    for (int n = 1; n <= kNewNames; ++n) {
        name = nameFor(n);
        // Made where no file has the name: a taken one (or a link) is never opened.
        const int fd = at.Open(O_RDWR | O_CREAT | O_EXCL, 0600, ExtractFileName(name));
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return kSaveFailed;
        const bool madePrivate = ::fchmod(fd, 0600) == 0;  // whatever the umask
        const tIdentity read = identity_;
        const bool damaged = fileDamaged_;
        const std::int32_t rc = madePrivate ? SaveInPlace(fd, newSize) : kSaveFailed;
        if (rc == kOk) {
            claim_.TakeOpened(fd, at, ExtractFileName(name));
            return kOk;
        }
        // The database stays the one of the file read; the file made here holds
        // nothing of it and goes, where the folder lets it.
        identity_ = read;
        fileDamaged_ = damaged;
        struct stat made {}, there {};
        if (::fstat(fd, &made) == 0 && at.Look(there, ExtractFileName(name)) && SameFile(made, there))
            (void)::unlinkat(at.Folder(), ExtractFileName(name).c_str(), 0);
        ::close(fd);
        return rc;
    }
    return kSaveFailed;
}

std::int32_t tcQVDB::SaveToNewFile(const std::function<std::string(int)>& nameFor, std::string& saved) {
    saved.clear();
    // The folder is reached once, and every name is tried in it. A link on the way
    // to it that another user may have planted is not followed.
    // A link at one of the names is only a name that is taken.
    const TReachedName at(nameFor(1), TReachedName::tLast::AsItStands);
    if (at.Untrusted()) return kUntrustedLink;
    if (!at.Reached()) return kSaveFailed;
    std::string name;
    std::int32_t newSize = 0;
    std::int32_t rc = SaveByNaming(at, nameFor, name, newSize);
    if (rc == kNoReplacement) rc = SaveToMadeFile(at, nameFor, name, newSize);
    if (rc != kOk) return rc;
    // The file read keeps the mode it has now, unless it still is the one marked.
    readOnly_.GiveBack(FileName);
    FileName = name;
    mayWrite_ = true;
    Written(newSize);
    saved = name;
    return kOk;
}

} // namespace kr
