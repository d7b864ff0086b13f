#include "engine/dbformat/DBaseFileNames.h"

#include "platform/core/FileUtils.h"

namespace kr {

std::string DBStreamBaseName(const std::string& fileName) {
    const std::string ext = ExtractFileExt(fileName);
    const std::string name = ExtractFileName(fileName);
    if (name.size() <= ext.size()) return {};
    return name.substr(0, name.size() - ext.size());
}

std::string ExistingDBaseCompanion(const std::string& tableFile, const std::string& ext) {
    // Tables from other systems may spell their companion files in another case.
    const std::string name = FindFileIgnoreCase(ChangeFileExt(tableFile, ext));
    return FileExists(name) ? name : std::string();
}

} // namespace kr
