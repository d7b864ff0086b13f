#include "codes/uKRLDatabase.h"

#include "engine/uQVDB.h"
#include "platform/core/AppIdentity.h"
#include "platform/core/BoundedString.h"
#include "platform/core/FileUtils.h"
#include "platform/core/LittleEndian.h"

#include <array>
#include <cstring>

namespace kr {

namespace {

// Offsets of the fields in the rows.
constexpr std::size_t kOffID = 0, kOffParentID = 4, kOffKey = 8;
constexpr std::size_t kOffKeyID = 0, kOffSatzNr = 4, kOffDaten = 8;

// The columns of the two tables: rows are built and read at these offsets with
// these types, so a file is taken only when its tables have exactly them.
struct SchemaColumn {
    const char* name;
    std::uint32_t type;
    std::uint32_t size;
    std::size_t offset;
};
constexpr SchemaColumn kKeyColumns[] = {
    {"ID", qtLW, 4, kOffID}, {"ParentID", qtLW, 4, kOffParentID}, {"Key", qtSC, tcKRLDatabase::kNameLength, kOffKey}};
constexpr SchemaColumn kDataColumns[] = {{"KeyID", qtLW, 4, kOffKeyID},
                                         {"SatzNr", qtLW, 4, kOffSatzNr},
                                         {"Daten", qtSC, tcKRLDatabase::kLineLength, kOffDaten}};

bool HasSchema(tcQVDBTable* table, std::int32_t recordSize, const SchemaColumn (&columns)[3]) {
    if (!table || table->RecordSize() != recordSize) return false;
    for (const SchemaColumn& c : columns) {
        const tcQVDBTableColumn* col = table->Header->Column(table->Header->IndexOfColumn(c.name));
        if (!col || col->ColumnType != c.type || col->GetSize() != c.size ||
            col->Offset != static_cast<std::int32_t>(c.offset))
            return false;
    }
    return true;
}

// Adds the columns in order; the places they get.
std::array<std::int32_t, 3> AddSchema(tcQVDBTable* table, const SchemaColumn (&columns)[3]) {
    std::array<std::int32_t, 3> places{};
    for (std::size_t i = 0; i < 3; ++i) places[i] = table->Header->AddColumn(columns[i].name, columns[i].type, columns[i].size);
    return places;
}

} // namespace

tcKRLDatabase::tcKRLDatabase() = default;

tcKRLDatabase::~tcKRLDatabase() {
    if (!CloseDatabase()) DiscardDatabase();
}

void tcKRLDatabase::ForgetLineRows() {
    lineRows_.clear();
    lineRowsKnown_ = false;
}

const std::vector<std::uint32_t>& tcKRLDatabase::LineRowsOf(std::uint32_t id) {
    if (!lineRowsKnown_) {
        const std::int32_t n = DataTable->RecordCount();
        for (std::int32_t r = 0; r < n; ++r) {
            DataTable->GoTo(r);
            if (DataTable->CurrentRecord->IsDeleted()) continue;
            const Variant keyId = DataTable->GetFieldValue(ColKeyID);
            if (!keyId.IsInteger()) continue;
            lineRows_[static_cast<std::uint32_t>(keyId.ToInt64())].push_back(static_cast<std::uint32_t>(r));
        }
        lineRowsKnown_ = true;
    }
    static const std::vector<std::uint32_t> kNone;
    const auto it = lineRows_.find(id);
    return it == lineRows_.end() ? kNone : it->second;
}

void tcKRLDatabase::ResetTables() {
    ForgetLineRows();
    KeyTable = DataTable = nullptr;
    KeyTableNo = DataTableNo = 0;
    ColID = ColKey = ColKeyID = ColSatzNr = ColDaten = 0;
}

bool tcKRLDatabase::OpenEngine(const std::string& fileName, const std::string& password) {
    SetFileAttr(fileName, faNormal);
    ForgetLineRows();
    DB = std::make_unique<tcQVDB>(fileName, password);
    DB->ScrambleKey = ScrambleKeys.DatabaseKey;
    DB->OnRecordWritten = [this](tcQVDB* db, tcQVDBTableAbstract* table, std::int32_t row) {
        TableChanged(db, table, row);
    };
    if (DB->Load() == tcQVDB::kOk) return true;
    DB.reset();
    return false;
}

bool tcKRLDatabase::CreateDatabase(const std::string& fileName, const std::string& password) {
    // Through a link the file it points to is replaced; the link stays.
    const std::string target = ResolveLinks(fileName);
    if (FileExists(target)) {
        SetFileAttr(target, faNormal);
        DeleteFile(target);
    }
    if (!OpenEngine(fileName, password)) return false;
    DB->Description = Bounded(kProgramName, 30);
    DB->VersionMajor = kVersionMajor;
    DB->VersionMinor = kVersionMinor;

    KeyTableNo = DB->OpenTable(0, "Key", kKeyRecordSize);
    KeyTable = dynamic_cast<tcQVDBTable*>(DB->GetTable(KeyTableNo));
    DataTableNo = DB->OpenTable(0, "KeyDaten", kDataRecordSize);
    DataTable = dynamic_cast<tcQVDBTable*>(DB->GetTable(DataTableNo));
    if (!KeyTable || !DataTable) {
        DiscardDatabase();
        return false;
    }
    KeyTable->ScrambleSeed = ScrambleKeys.KeySeed;
    const auto key = AddSchema(KeyTable, kKeyColumns);
    ColID = key[0];
    ColKey = key[2];
    DataTable->ScrambleSeed = ScrambleKeys.DataSeed;
    const auto data = AddSchema(DataTable, kDataColumns);
    ColKeyID = data[0];
    ColSatzNr = data[1];
    ColDaten = data[2];
    return true;
}

bool tcKRLDatabase::OpenDatabase(const std::string& fileName, const std::string& password) {
    if (!CloseDatabase()) return false;  // the open database could not be written: keep it
    const bool existed = FileExists(fileName);
    if (!OpenEngine(fileName, password)) return false;

    // A file without the codes tables (an empty file, another program's container)
    // is refused and released unsaved; nothing touches a table that is not there.
    // Rows pass through buffers of the schema's record sizes and are read at its
    // offsets as its types, so tables of another layout are refused as well: a
    // signed "ID" would give every new entry the ID 1.
    KeyTableNo = DB->IndexOfTable("Key");
    DataTableNo = DB->IndexOfTable("KeyDaten");
    KeyTable = KeyTableNo >= 0 ? dynamic_cast<tcQVDBTable*>(DB->GetTable(KeyTableNo)) : nullptr;
    DataTable = DataTableNo >= 0 ? dynamic_cast<tcQVDBTable*>(DB->GetTable(DataTableNo)) : nullptr;
    if (KeyTable && DataTable) {
        ColID = KeyTable->Header->IndexOfColumn("ID");
        ColKey = KeyTable->Header->IndexOfColumn("Key");
        ColKeyID = DataTable->Header->IndexOfColumn("KeyID");
        ColSatzNr = DataTable->Header->IndexOfColumn("SatzNr");
        ColDaten = DataTable->Header->IndexOfColumn("Daten");
    }
    if (!HasSchema(KeyTable, kKeyRecordSize, kKeyColumns) || !HasSchema(DataTable, kDataRecordSize, kDataColumns)) {
        DiscardDatabase();
        // Loading a missing file made an empty one; do not leave it behind.
        if (!existed) DeleteFile(fileName);
        return false;
    }
    KeyTable->ScrambleSeed = ScrambleKeys.KeySeed;
    DataTable->ScrambleSeed = ScrambleKeys.DataSeed;
    return true;
}

bool tcKRLDatabase::CloseDatabase() {
    if (DB) {
        DB->Backup = Backup;
        DB->HeaderFlag = 1;
        if (DB->Save() < 0) return false;
        DB.reset();
    }
    ResetTables();
    return true;
}

void tcKRLDatabase::DiscardDatabase() {
    DB.reset();
    ResetTables();
}

std::string tcKRLDatabase::GetFileName() const { return DB ? DB->FileName : std::string(); }

void tcKRLDatabase::FillList() {
    if (!ListBox || !KeyTable) return;
    ListBox->BeginUpdate();
    KeyTable->FillList("*", *ListBox, true, ColKey, -2);
    ListBox->EndUpdate();
}

std::int32_t tcKRLDatabase::GetCodeCount() { return KeyTable ? KeyTable->RecordCount() : 0; }

std::int32_t tcKRLDatabase::NewLinesList(std::uint32_t id) {
    const std::int32_t slot = DataTable->NewFindList();
    tcQVDBTableFindList* list = DataTable->FindLists[static_cast<std::size_t>(slot)].get();
    list->Column = ColKeyID;
    list->Value = Variant::FromUInt32(id);
    return slot;
}

std::int32_t tcKRLDatabase::FindLines(std::uint32_t id) {
    const std::int32_t slot = NewLinesList(id);
    DataTable->FindLists[static_cast<std::size_t>(slot)]->Build();
    return slot;
}

void tcKRLDatabase::ReadCode(std::int32_t row) {
    if (!KeyTable) return;
    KeyTable->GoTo(row);
    if (KeyTable->CurrentRecord->IsDeleted()) {
        CodeID = -1;
        CodeName.clear();
        CodeText.Clear();
        return;
    }
    std::uint8_t buf[kKeyRecordSize];
    KeyTable->GetRecord(buf);
    const std::uint32_t id = GetLE32(buf + kOffID);
    CodeID = static_cast<std::int32_t>(id);
    CodeName = ReadBoundedString(buf + kOffKey, kNameLength);

    // The same find list as a full scan would build, taken from the rows known by ID.
    const std::int32_t slot = NewLinesList(id);
    tcQVDBTableFindList* list = DataTable->FindLists[static_cast<std::size_t>(slot)].get();
    list->Rows = LineRowsOf(id);
    list->SortByColumn(ColSatzNr);
    list->GetValues(ColDaten, CodeText);
    DataTable->FreeFindList(slot);
}

std::int32_t tcKRLDatabase::WriteCode(std::int32_t row) {
    if (!KeyTable) return row;
    std::uint8_t key[kKeyRecordSize] = {};
    std::uint8_t data[kDataRecordSize] = {};
    std::uint32_t id = static_cast<std::uint32_t>(CodeID);
    if (row < 0) {
        Variant maxValue = Variant::FromUInt32(0);
        KeyTable->GetMaxValue(ColID, 0, 0, maxValue);
        id = static_cast<std::uint32_t>(maxValue.ToInt64()) + 1;
    }
    PutLE32(key + kOffID, id);
    PutLE32(key + kOffParentID, 0);
    WriteBoundedString(key + kOffKey, kNameLength, CodeName);
    if (row < 0)
        row = KeyTable->Append(key);
    else
        KeyTable->UpdateRow(row, key);
    DeleteCodeText(row);
    // A line longer than a stored line goes on in the following stored lines, so
    // that nothing typed or pasted is lost; an empty line is stored as one blank.
    std::uint32_t lineNo = 0;
    for (int i = 0; i < CodeText.Count(); ++i) {
        const std::string& text = CodeText[i];
        std::size_t at = 0;
        do {
            std::string piece = text.substr(at, kLineLength);
            if (piece.empty()) piece = " ";
            std::memset(data, 0, sizeof data);
            PutLE32(data + kOffKeyID, id);
            PutLE32(data + kOffSatzNr, lineNo++);
            WriteBoundedString(data + kOffDaten, kLineLength, piece);
            DataTable->Append(data);
            at += kLineLength;
        } while (at < text.size());
    }
    return row;
}

void tcKRLDatabase::DeleteCodeText(std::int32_t row) {
    KeyTable->GoTo(row);
    std::uint8_t buf[kKeyRecordSize];
    KeyTable->GetRecord(buf);
    ForgetLineRows();
    const std::int32_t slot = FindLines(GetLE32(buf + kOffID));
    DataTable->FindLists[static_cast<std::size_t>(slot)]->DeleteRows();
    DataTable->FreeFindList(slot);
}

void tcKRLDatabase::DeleteCode(std::int32_t row) {
    if (!KeyTable) return;
    DeleteCodeText(row);
    KeyTable->DeleteRow(row);
}

void tcKRLDatabase::ClearCodes() {
    if (!KeyTable) return;
    ForgetLineRows();
    KeyTable->Clear();
    DataTable->Clear();
}

void tcKRLDatabase::TableChanged(tcQVDB* /*database*/, tcQVDBTableAbstract* table, std::int32_t /*row*/) {
    if (table == DataTable) ForgetLineRows();
    if (table == KeyTable) FillList();
}

} // namespace kr
