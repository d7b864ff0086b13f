/*
 * Names a dBase table's files and opens them. Each opener first checks that an existing name is a
 * regular file, then opens it with OpenMode, which lets others read but not write. The labels
 * built here begin the error texts. ExistingDBaseCompanion finds the memo or index file beside the
 * table.
 */
#include "engine/dbformat/DBaseFiles.h"

#include "platform/core/Exceptions.h"
#include "platform/core/FileUtils.h"
#include "platform/core/ReachedName.h"

namespace kr {

namespace {
// Share-deny-write is combined with both access modes, so even a read-only open blocks other
// writers.
std::uint16_t OpenMode(bool readOnly) { return (readOnly ? fmOpenRead : fmOpenReadWrite) | fmShareDenyWrite; }
} // namespace

std::string DBStreamBaseName(const std::string& fileName) {
    const std::string ext = ExtractFileExt(fileName);
    const std::string name = ExtractFileName(fileName);
    if (name.size() <= ext.size()) return {};
    return name.substr(0, name.size() - ext.size());
}

std::string DBaseTableLabel(const std::string& name) { return "The table file " + ExtractFileName(name); }
std::string DBaseMemoLabel(const std::string& name) { return "The memo file " + ExtractFileName(name); }
std::string DBaseIndexLabel(const std::string& name) { return "The index directory " + ExtractFileName(name); }

void RequireRegularFile(const std::string& name, const std::string& label) {
    const std::string kind = NonRegularFileKind(name);
    if (!kind.empty()) throw EFOpenError(label + " is " + kind + ", not a regular file.");
}

std::string ExistingDBaseCompanion(const std::string& tableFile, const std::string& ext) {
    // Beside the file the table's name leads to, where an export writes them; tables
    // from other systems may spell their companion files in another case.
    const TReachedName at(tableFile);
    // When the name leads to another file, the companion is looked for beside that file; otherwise
    // it is looked for beside tableFile itself.
    const std::string name = FindFileIgnoreCase(ChangeFileExtKeepCase(at.Reached() ? at.Path() : tableFile, ext));
    return FileExists(name) ? name : std::string();
}

std::unique_ptr<TFileStream> OpenExistingDBaseTable(const std::string& name, bool readOnly) {
    RequireRegularFile(name, DBaseTableLabel(name));
    // The regular-file check comes before the existence test. A missing or zero-byte table gives
    // nullptr rather than an error.
    if (!FileExists(name) || FileSizeByName(name) <= 0) return nullptr;
    return std::make_unique<TFileStream>(name, OpenMode(readOnly));
}

std::unique_ptr<TFileStream> OpenOrCreateDBaseMemo(const std::string& name, bool readOnly, bool& existed) {
    existed = FileExists(name);
    // Only an existing memo file is checked; a missing one is created with fmCreate.
    if (existed) RequireRegularFile(name, DBaseMemoLabel(name));
    return std::make_unique<TFileStream>(name, existed ? OpenMode(readOnly) : std::uint16_t{fmCreate});
}

std::unique_ptr<TFileStream> OpenDBaseIndex(const std::string& name, bool readOnly) {
    RequireRegularFile(name, DBaseIndexLabel(name));
    return std::make_unique<TFileStream>(name, OpenMode(readOnly));
}

} // namespace kr
