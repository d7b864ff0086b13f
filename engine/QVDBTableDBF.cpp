#include "engine/QVDBTableDBF.h"

#include "engine/DBase.h"
#include "engine/QVDBFileFormat.h"
#include "engine/QVDBFileStream.h"
#include "platform/core/BoundedString.h"

namespace kr {

tcQVDBTableDBF::tcQVDBTableDBF(tcQVDBTableList* TableList, std::int32_t RecordSize)
    : tcQVDBTableAbstract(TableList, RecordSize), RecordLength(RecordSize) {}

tcQVDBTableDBF::~tcQVDBTableDBF() { DBase.reset(); }

std::int32_t tcQVDBTableDBF::RecordSize() { return RecordLength; }

std::int32_t tcQVDBTableDBF::RecordCount() { return 0; }

void tcQVDBTableDBF::SetExternalFile(const std::string& name) {
    if (!ExternalFileName.empty()) return;
    ExternalFileName = Bounded(name);
    DBase.reset();
    DBase = std::make_unique<tcDBase>(ExternalFileName, false, [this](tcDBase& sender) { DBaseStatus(sender); });
}

std::int32_t tcQVDBTableDBF::WriteData(tcQVDBFileStream& stream) {
    // An external table keeps its rows in its own file: its block is empty.
    return qvdb::WriteBlockHeader(stream, Index, 0);
}

std::int32_t tcQVDBTableDBF::ReadData(tcQVDBFileStream& stream, std::uint32_t size) {
    // The table list has checked that the block lies inside the file.
    if (size > 0) stream.SetPosition(stream.GetPosition() + static_cast<std::int32_t>(size));
    return 0;
}

void tcQVDBTableDBF::DBaseStatus(tcDBase&) {}

} // namespace kr
