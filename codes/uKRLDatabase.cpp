#include "codes/uKRLDatabase.h"

#include "engine/uQVDB.h"
#include "platform/core/AppIdentity.h"
#include "platform/core/BoundedString.h"
#include "platform/core/FileUtils.h"
#include "platform/core/LittleEndian.h"

#include <cstring>

namespace kr {

namespace {

// Offsets of the fields in the rows.
constexpr std::size_t kOffID = 0, kOffParentID = 4, kOffKey = 8;
constexpr std::size_t kOffKeyID = 0, kOffSatzNr = 4, kOffDaten = 8;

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
    if (FileExists(fileName)) {
        SetFileAttr(fileName, faNormal);
        DeleteFile(fileName);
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
    ColID = KeyTable->Header->AddColumn("ID", qtLW, 4);
    KeyTable->Header->AddColumn("ParentID", qtLW, 4);
    ColKey = KeyTable->Header->AddColumn("Key", qtSC, 40);
    DataTable->ScrambleSeed = ScrambleKeys.DataSeed;
    ColKeyID = DataTable->Header->AddColumn("KeyID", qtLW, 4);
    ColSatzNr = DataTable->Header->AddColumn("SatzNr", qtLW, 4);
    ColDaten = DataTable->Header->AddColumn("Daten", qtSC, 50);
    return true;
}

bool tcKRLDatabase::OpenDatabase(const std::string& fileName, const std::string& password) {
    if (!CloseDatabase()) return false;  // the open database could not be written: keep it
    const bool existed = FileExists(fileName);
    if (!OpenEngine(fileName, password)) return false;

    // A file without the codes tables (an empty file, another program's container)
    // is refused and released unsaved; nothing touches a table that is not there.
    // Rows pass through buffers of the schema's record sizes, so tables whose rows
    // are shorter or longer are refused as well.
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
    if (!KeyTable || !DataTable || ColID < 0 || ColKey < 0 || ColKeyID < 0 || ColSatzNr < 0 || ColDaten < 0 ||
        KeyTable->RecordSize() != kKeyRecordSize || DataTable->RecordSize() != kDataRecordSize) {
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
