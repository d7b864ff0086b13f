#include "engine/QVDB.h"

#include "engine/QVDBFileFormat.h"
#include "engine/QVDBTable.h"
#include "platform/core/BoundedString.h"
#include "platform/core/FileUtils.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/ReplacingFile.h"

#include <cstring>
#include <fcntl.h>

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

std::int32_t tcQVDB::Load() {
    if (FileName.empty()) {
        FileSize = 0;
        return kOk;
    }
    tcQVDBFileStream stream(FileName);
    stream.ReadOnlyMark = &readOnly_;
    stream.SetAttribute(1);  // not one of the mapped values: a normal file
    stream.Locality = 1;
    stream.Share = 3;
    if (FileExists(FileName) && FileSizeByName(FileName) > 0) {
        readOnly_.GiveBack(FileName);
        stream.OpenMode = 1;
        stream.Access = 0;
        std::int32_t rc = kOpenFailed;
        if (stream.Open() == 0) rc = ReadFromStream(stream);
        stream.Close();
        stream.SetAttribute(16);
        if (rc == kDamagedFile) {
            // Nothing of a refused file stays, and nothing is left to save over it.
            Tables->Clear();
            Modified = false;
        }
        return rc;
    }
    stream.OpenMode = 0;
    stream.Access = 1;
    stream.SetSize(static_cast<std::int32_t>(kMinFileSize));
    stream.Open();
    stream.Close();
    stream.SetAttribute(16);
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

std::int32_t tcQVDB::SaveByReplacing(const std::string& target, std::int32_t& newSize) {
    // A file of this save's own beside the database, which no other save touches.
    TReplacingFile replacing(target);
    const int fd = replacing.Create(O_WRONLY);
    // Nothing can be made beside the database (a folder the user may not write):
    // the file is written where it stands instead.
    if (fd < 0) return kNoReplacement;
    tcQVDBFileStream stream(target);
    stream.Access = 1;
    stream.Attach(fd);
    stream.SetSize(static_cast<std::int32_t>(kMinFileSize));
    if (stream.GetSize() != static_cast<std::int32_t>(kMinFileSize)) return kSaveFailed;
    // The new file is the database's own before it holds a byte: its permissions,
    // owner, group, ACL and extended attributes. Where the system does not let it
    // take them over, a file that can be written where it stands keeps them that way.
    if (!stream.TakeOverOwnership(target) && IsWritable(target)) return kNoReplacement;
    const std::int32_t rc = WriteFile(stream, newSize);
    stream.Close();
    return rc == 0 && replacing.Commit() ? kOk : kSaveFailed;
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
    if (rc == tQVFileStream::kTargetDamaged) fileDamaged_ = true;
    return rc == 0 ? kOk : kSaveFailed;
}

std::int32_t tcQVDB::Save() {
    if (!Modified) return kOk;
    if (FileName.empty()) return kNoFileName;
    readOnly_.GiveBack(FileName);

    // The whole file goes to a temporary file beside the database first; only a
    // complete one replaces it, so a failed save leaves the old file as it was. A
    // name that is a link stays one: the file it points to is the one replaced, and
    // links that lead round in a loop lead to no file to replace.
    const std::string target = ResolveLinks(FileName);
    // A file that an earlier save left damaged stays so until a save succeeds.
    const auto failed = [this] { return fileDamaged_ ? kSaveDamagedFile : kSaveFailed; };
    if (target.empty()) return failed();
    // A file the user may not write is never replaced by one of the user's own.
    if (FileExists(target) && !IsWritable(target)) return failed();
    std::int32_t newSize = 0;
    std::int32_t rc = SaveByReplacing(target, newSize);
    if (rc == kNoReplacement) rc = SaveInPlace(target, newSize);
    if (rc != kOk) return failed();
    fileDamaged_ = false;
    FileSize = newSize;

    tcQVDBFileStream written(FileName);
    written.ReadOnlyMark = &readOnly_;
    written.SetAttribute(16);
    if (Backup) written.CopyTo(FileName + "_" + FormatDateTime("YYYYMMDD_HHNNSS", Now()) + ".BAK");
    Modified = false;
    return kOk;
}

} // namespace kr
