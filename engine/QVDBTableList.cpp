/*
 * Keeps the database's tables as name and table entries in a vector, where a table's position is
 * its index. Saving runs two passes in the same table order: WriteDirectory writes each table's
 * fixed-size entry followed by its column definitions, and WriteData writes one data block per
 * table. Loading mirrors this: ReadDirectory rebuilds the tables through AddTable in file order,
 * and ReadData then reads one block per table in that same order. Delete erases an entry, moving
 * every later entry one place down.
 */
#include "engine/QVDBTableList.h"

#include "engine/QVDB.h"
#include "engine/QVDBFileFormat.h"
#include "engine/QVDBFileStream.h"
#include "engine/QVDBTable.h"
#include "engine/QVDBTableDBF.h"
#include "platform/core/BoundedString.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/Text.h"

namespace kr {

tcQVDBTableList::tcQVDBTableList(tcQVDB* database) : DB(database) {}

tcQVDBTableList::~tcQVDBTableList() { Clear(); }

std::int32_t tcQVDBTableList::AddTable(std::int32_t kind, const std::string& name, std::int32_t recordSize) {
    // No larger record than a file may give: the engine writes no file it refuses.
    if (recordSize < 0 || static_cast<std::uint32_t>(recordSize) > qvdb::kMaxStoredRecordSize) return -1;
    std::unique_ptr<tcQVDBTableAbstract> table;
    switch (kind) {
    case kKindRecordTable: table = std::make_unique<tcQVDBTable>(this, recordSize); break;
    case kKindExternalTable: table = std::make_unique<tcQVDBTableDBF>(this, recordSize); break;
    default: return -1;  // no table class for this kind
    }
    // Modified is set only once a table class exists for the kind.
    DB->Modified = true;
    const auto index = static_cast<std::int32_t>(entries_.size());
    // The table's Index equals its position at the time it is appended.
    table->Index = index;
    // Names are not checked for duplicates; IndexOfTable then finds the first.
    entries_.push_back(Entry{UpperCaseAscii(name), std::move(table)});
    return index;
}

std::int32_t tcQVDBTableList::IndexOfTable(const std::string& name) const {
    // Stored names are already upper-cased, so the lookup ignores ASCII case.
    const std::string wanted = UpperCaseAscii(name);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == wanted) return static_cast<std::int32_t>(i);
    return -1;
}

void tcQVDBTableList::GetTable(std::int32_t index, tcQVDBTableAbstract*& table, std::string& name) const {
    table = Table(index);
    // An index out of range gives a null table and an empty name.
    name = table ? entries_[static_cast<std::size_t>(index)].name : std::string();
}

tcQVDBTableAbstract* tcQVDBTableList::Table(std::int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return entries_[static_cast<std::size_t>(index)].table.get();
}

// at() throws std::out_of_range for a bad index, whereas Table answers nullptr.
const std::string& tcQVDBTableList::Name(std::int32_t index) const { return entries_.at(static_cast<std::size_t>(index)).name; }

void tcQVDBTableList::Delete(std::int32_t index) {
    if (index < 0 || index >= Count()) return;
    // The table is destroyed before its entry leaves the vector.
    entries_[static_cast<std::size_t>(index)].table.reset();
    entries_.erase(entries_.begin() + index);
}

void tcQVDBTableList::Clear() {
    // Going from the last entry keeps every remaining index valid while entries are erased.
    for (std::int32_t i = Count() - 1; i >= 0; --i) Delete(i);
}

std::int32_t tcQVDBTableList::WriteDirectory(tcQVDBFileStream& stream) {
    for (Entry& e : entries_) {
        std::uint8_t entry[qvdb::kDirEntrySize] = {};
        // The name is cut to 30 characters in the entry.
        WriteBoundedString(entry + qvdb::kDirName, 30, e.name);
        // The table's own kind, so that an external table comes back as one.
        PutLE32(entry + qvdb::kDirKind, static_cast<std::uint32_t>(e.table->Kind()));
        PutLE32(entry + qvdb::kDirRecordSize, static_cast<std::uint32_t>(e.table->RecordSize()));
        // Writing stops at the first failure, leaving whatever was already written in the stream.
        if (std::int32_t rc = qvdb::WriteAll(stream, entry, sizeof entry)) return rc;
        if (std::int32_t rc = e.table->WriteDefinition(stream)) return rc;
    }
    return 0;
}

std::int32_t tcQVDBTableList::ReadDirectory(std::int32_t count, tcQVDBFileStream& stream) {
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint8_t entry[qvdb::kDirEntrySize];
        if (qvdb::ReadAll(stream, entry, sizeof entry) != 0) return tcQVDB::kDamagedFile;
        const std::int32_t kind = GetLE32s(entry + qvdb::kDirKind);
        const std::uint32_t recordSize = GetLE32(entry + qvdb::kDirRecordSize);
        // Kind and size are checked here, so a damaged entry is reported as kDamagedFile before
        // AddTable can refuse it.
        if ((kind != kKindRecordTable && kind != kKindExternalTable) || recordSize > qvdb::kMaxStoredRecordSize)
            return tcQVDB::kDamagedFile;
        const std::int32_t index =
            AddTable(kind, ReadBoundedString(entry + qvdb::kDirName, 30), static_cast<std::int32_t>(recordSize));
        if (index < 0) return tcQVDB::kDamagedFile;
        // The definition follows its entry directly, the order WriteDirectory uses.
        if (std::int32_t rc = Table(index)->ReadDefinition(stream)) return rc;
    }
    return 0;
}

std::int32_t tcQVDBTableList::WriteData(tcQVDBFileStream& stream) {
    for (Entry& e : entries_)
        if (std::int32_t rc = e.table->WriteData(stream)) return rc;
    return 0;
}

std::int32_t tcQVDBTableList::ReadData(tcQVDBFileStream& stream) {
    // Every table's data is read (or skipped) whole, so the place of each block
    // follows from the one before.
    const std::int64_t fileSize = stream.GetSize();
    // The position is tracked by hand from here, so the stream is not asked again for each block.
    std::int64_t at = stream.GetPosition();
    for (Entry& e : entries_) {
        std::uint8_t block[qvdb::kBlockHeaderSize];
        if (qvdb::ReadAll(stream, block, sizeof block) != 0) return tcQVDB::kDamagedFile;
        at += qvdb::kBlockHeaderSize;
        const std::uint32_t dataSize = GetLE32(block + qvdb::kBlockDataSize);
        // Example: file size 1000 and at 600 after the block header; a dataSize of 500 exceeds the
        // 400 bytes left, so the file is reported damaged.
        if (dataSize > fileSize - at) return tcQVDB::kDamagedFile;
        // Each table must use up exactly dataSize bytes, or the next block header is read from the
        // wrong place.
        if (std::int32_t rc = e.table->ReadData(stream, dataSize)) return rc;
        at += dataSize;
    }
    return 0;
}

} // namespace kr
