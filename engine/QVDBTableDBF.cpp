#include "engine/QVDBTableDBF.h"

#include "engine/DBase.h"
#include "engine/QVDBFileFormat.h"
#include "engine/QVDBFileStream.h"
#include "platform/core/BoundedString.h"
#include "platform/core/LittleEndian.h"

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
    std::uint8_t block[qvdb::kBlockHeaderSize] = {};
    PutLE32(block + qvdb::kBlockTableNumber, static_cast<std::uint32_t>(Index));
    PutLE32(block + qvdb::kBlockDataSize, 0);
    return qvdb::WriteAll(stream, block, sizeof block);
}

std::int32_t tcQVDBTableDBF::ReadData(tcQVDBFileStream& stream, std::uint32_t size) {
    // The table list has checked that the block lies inside the file.
    if (size > 0) stream.SetPosition(stream.GetPosition() + static_cast<std::int32_t>(size));
    return 0;
}

void tcQVDBTableDBF::DBaseStatus(tcDBase&) {}

} // namespace kr
