#include "engine/QVDB.h"

#include "engine/QVDBFileFormat.h"
#include "engine/QVDBTable.h"
#include "platform/core/BoundedString.h"
#include "platform/core/FileUtils.h"
#include "platform/core/LittleEndian.h"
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

void tcQVDB::RememberFile(const std::string& target, const struct stat* known) {
    if (known) {
        identity_ = IdentityOf(*known);
        return;
    }
    struct stat st {};
    const int fd = claim_.Descriptor();
    identity_ = (fd >= 0 ? ::fstat(fd, &st) : ::stat(target.c_str(), &st)) == 0 ? IdentityOf(st) : tIdentity{};
}

bool tcQVDB::ChangedOnDisk(const std::string& target) const {
    struct stat st {};
    // A file that is gone (or cannot be seen) holds nothing of anyone's that a save
    // could replace.
    if (::stat(target.c_str(), &st) != 0) return false;
    return !SameIdentity(identity_, IdentityOf(st));
}

std::int32_t tcQVDB::Load() {
    if (FileName.empty()) {
        FileSize = 0;
        return kOk;
    }
    bool untrusted = false;
    // The name leads to the target: one look at it tells whether there is a file to
    // read, and whose it is.
    struct stat st {};
    const std::string target = ResolveLinks(FileName, &untrusted, &st);
    if (untrusted) return kUntrustedLink;
    if (target.empty()) return kOpenFailed;
    tcQVDBFileStream stream(FileName);
    stream.Locality = 1;
    stream.Share = 3;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // Whoever may write the file (or give it back the write permission a killed
        // process took) claims it first and touches it only then; a reader who may
        // not write it reads it as it is.
        const uid_t euid = ::geteuid();
        mayWrite_ = !ReadOnly && (euid == 0 || euid == st.st_uid || IsWritable(target));
        struct stat claimed {};
        if (mayWrite_) {
            const TFileClaim::tResult claim = claim_.Take(target);
            if (claim == TFileClaim::Busy) return kInUse;
            if (claim == TFileClaim::Failed) return kOpenFailed;
            claimed = claim_.Stat();
            // Only a mark a killed process left needs giving back.
            if (!(claimed.st_mode & S_IWUSR) && SetFileAttr(target, faNormal) && claim_.Descriptor() >= 0)
                ::fstat(claim_.Descriptor(), &claimed);
        }
        stream.OpenMode = 1;
        stream.Access = 0;
        std::int32_t rc = kOpenFailed;
        // The claimed file is read through the claim's own descriptor: it is the
        // file at the name, and needs no second open.
        const int fd = mayWrite_ ? claim_.Descriptor() : -1;
        const bool opened = fd >= 0 ? S_ISREG(claimed.st_mode) && stream.AttachForReading(fd, claimed.st_size) == 0
                                    : stream.Open() == 0;
        if (opened) rc = ReadFromStream(stream);
        stream.Close();
        if (fd >= 0) {
            // What the claim saw is the file read: a change made to it meanwhile by
            // a program that takes no claim is one on disk.
            RememberFile(target, &claimed);
            readOnly_.Take(fd, claimed);
        } else {
            RememberFile(target);
            if (mayWrite_) readOnly_.Take(target);
        }
        if (rc == kDamagedFile) {
            // Nothing of a refused file stays, and nothing is left to save over it.
            Tables->Clear();
            Modified = false;
        }
        return rc;
    }
    mayWrite_ = !ReadOnly;
    if (ReadOnly) {
        FileSize = 0;
        return kOk;  // nothing to read, and nothing is made
    }
    // An empty file is claimed before it is made this database's; a new one as soon
    // as it is made (another process may have made and claimed it meanwhile).
    TFileClaim::tResult claim = FileExists(target) ? claim_.Take(target) : TFileClaim::Failed;
    if (claim == TFileClaim::Busy) return kInUse;
    stream.OpenMode = 0;
    stream.Access = 1;
    stream.SetSize(static_cast<std::int32_t>(kMinFileSize));
    stream.Open();
    stream.Close();
    if (claim == TFileClaim::Failed) claim = claim_.Take(target);
    if (claim == TFileClaim::Busy) return kInUse;
    if (claim != TFileClaim::Failed) {
        RememberFile(target);
        readOnly_.Take(target);
    }
    FileSize = 0;
    return kOk;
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

std::int32_t tcQVDB::WriteNewFile(TReplacingFile& replacing, const std::string& like, std::int32_t& newSize) {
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
    if (!like.empty() && !stream.TakeOverOwnership(like) && IsWritable(like)) return kNoReplacement;
    const std::int32_t rc = WriteFile(stream, newSize);
    stream.Close();
    return rc == 0 ? kOk : kSaveFailed;
}

std::int32_t tcQVDB::SaveByReplacing(const std::string& target, std::int32_t& newSize) {
    // A file of this save's own beside the database, which no other save touches.
    TReplacingFile replacing(target);
    if (const std::int32_t rc = WriteNewFile(replacing, target, newSize); rc != kOk) return rc;
    // The new file is locked from its making on: it takes over the claim as it takes
    // the name, so that no other process can claim the name in between.
    int kept = -1;
    if (!replacing.Commit(&kept)) return kSaveFailed;
    claim_.Adopt(kept);
    return kOk;
}

std::int32_t tcQVDB::SaveInPlace(const std::string& target, std::int32_t& newSize) {
    // The whole new content is made in memory before the file is touched; the old
    // content stays in memory until the new one is complete on the disk. The magic
    // is written last, so a file cut short by a crash is refused as damaged.
    tcQVDBFileStream stream(target);
    stream.OpenMode = 3;
    stream.Access = 1;
    stream.SetSize(static_cast<std::int32_t>(kMinFileSize));
    if (stream.Open() != 0) return kSaveFailed;
    std::int32_t rc = WriteFile(stream, newSize);
    if (rc == 0) rc = stream.OverwriteFile(target, qvdb::kMagicSize);
    stream.Close();
    // Written where it stands, also when the old bytes were put back: the file is
    // this process's as it is now.
    RememberFile(target);
    if (rc == tQVFileStream::kTargetDamaged) fileDamaged_ = true;
    return rc == 0 ? kOk : kSaveFailed;
}

std::int32_t tcQVDB::Save() {
    if (!Modified) return kOk;
    if (FileName.empty()) return kNoFileName;
    const bool replaceChanged = ReplaceChangedFile;
    ReplaceChangedFile = false;

    // The whole file goes to a temporary file beside the database first; only a
    // complete one replaces it, so a failed save leaves the old file as it was. A
    // name that is a link stays one: the file it points to is the one replaced, and
    // links that lead round in a loop lead to no file to replace.
    bool untrusted = false;
    const std::string target = ResolveLinks(FileName, &untrusted);
    // A file that an earlier save left damaged stays so until a save succeeds.
    const auto failed = [this] { return fileDamaged_ ? kSaveDamagedFile : kSaveFailed; };
    if (untrusted) return kUntrustedLink;
    if (target.empty() || !mayWrite_) return failed();
    // Another program put another file or content at the name: not replaced unasked.
    if (!replaceChanged && ChangedOnDisk(target)) return kChangedOnDisk;
    readOnly_.GiveBack(target);
    // A file the user may not write is never replaced by one of the user's own.
    if (FileExists(target) && !IsWritable(target)) return failed();
    std::int32_t newSize = 0;
    std::int32_t rc = SaveByReplacing(target, newSize);
    if (rc == kNoReplacement) rc = SaveInPlace(target, newSize);
    if (rc != kOk) return failed();
    Written(target, newSize);
    backupFailure_.clear();
    if (Backup && tcQVDBFileStream(FileName).CopyTo(FileName + "_" + FormatDateTime("YYYYMMDD_HHNNSS", Now()) +
                                                     ".BAK") != 0)
        backupFailure_ = std::strerror(errno);
    return kOk;
}

void tcQVDB::Written(const std::string& target, std::int32_t newSize) {
    fileDamaged_ = false;
    FileSize = newSize;
    RememberFile(target);
    tcQVDBFileStream written(FileName);
    written.ReadOnlyMark = &readOnly_;
    written.SetAttribute(16);
    Modified = false;
}

namespace {
// How many names a save to a new file tries before it gives up.
constexpr int kNewNames = 1000;
} // namespace

std::int32_t tcQVDB::SaveByNaming(const std::function<std::string(int)>& nameFor, std::string& name,
                                  std::int32_t& newSize) {
    // Its leftovers are the database's family: the next save of the database removes them.
    TReplacingFile replacing(nameFor(1), FileName);
    if (const std::int32_t rc = WriteNewFile(replacing, {}, newSize); rc != kOk) return rc;
    for (int n = 1; n <= kNewNames; ++n) {
        name = nameFor(n);
        int kept = -1;
        switch (replacing.CommitAsNew(name, &kept)) {
        case TReplacingFile::tPlaced::Placed: claim_.Adopt(kept); return kOk;
        case TReplacingFile::tPlaced::NameTaken: continue;
        case TReplacingFile::tPlaced::Unsupported: return kNoReplacement;
        case TReplacingFile::tPlaced::Failed: return kSaveFailed;
        }
    }
    return kSaveFailed;
}

std::int32_t tcQVDB::SaveToMadeFile(const std::function<std::string(int)>& nameFor, std::string& name,
                                    std::int32_t& newSize) {
    for (int n = 1; n <= kNewNames; ++n) {
        name = nameFor(n);
        // Made where no file has the name: a taken one (or a link) is never opened.
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return kSaveFailed;
        const bool madePrivate = ::fchmod(fd, 0600) == 0;  // whatever the umask
        ::close(fd);
        const tIdentity read = identity_;
        const bool damaged = fileDamaged_;
        const std::int32_t rc = madePrivate ? SaveInPlace(name, newSize) : kSaveFailed;
        if (rc == kOk) {
            claim_.Take(name);
            return kOk;
        }
        // The database stays the one of the file read; the file made here holds
        // nothing of it and goes, where the folder lets it.
        identity_ = read;
        fileDamaged_ = damaged;
        (void)::unlink(name.c_str());
        return rc;
    }
    return kSaveFailed;
}

std::int32_t tcQVDB::SaveToNewFile(const std::function<std::string(int)>& nameFor, std::string& saved) {
    saved.clear();
    // A link on the way to the folder that another user may have planted is not followed.
    bool untrusted = false;
    const std::string folder = ExtractFilePath(nameFor(1));
    if (!folder.empty()) ResolveLinks(folder, &untrusted);
    if (untrusted) return kUntrustedLink;
    std::string name;
    std::int32_t newSize = 0;
    std::int32_t rc = SaveByNaming(nameFor, name, newSize);
    if (rc == kNoReplacement) rc = SaveToMadeFile(nameFor, name, newSize);
    if (rc != kOk) return rc;
    // The file read keeps the mode it has now, unless it still is the one marked.
    readOnly_.GiveBack(FileName);
    FileName = name;
    mayWrite_ = true;
    Written(name, newSize);
    saved = name;
    return kOk;
}

} // namespace kr
