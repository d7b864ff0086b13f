#include "codes/uKRLDatabase.h"

#include "engine/uQVDB.h"
#include "platform/core/AppIdentity.h"
#include "platform/core/BoundedString.h"
#include "platform/core/DateTime.h"
#include "platform/core/FileClaim.h"
#include "platform/core/FileUtils.h"
#include "platform/core/LittleEndian.h"
#include "platform/core/ReachedName.h"

#include <algorithm>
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

bool tcKRLDatabase::ListShowsCopy() const {
    return ListBox && ListBox == shownList_ && ListBox->Sorted() && ListBox->ChangeCount() != 0 &&
           ListBox->ChangeCount() == shownChanges_;
}

int tcKRLDatabase::AddPendingItem(const std::string& text, std::int32_t row) {
    if (!ListBox) return -1;
    const bool shown = ListShowsCopy();
    const int at = ListBox->AddObject(text, row);
    pending_ = {shown, row, at};
    // The list is the copy and this one item: a write checks that by the count.
    if (shown) shownChanges_ = ListBox->ChangeCount();
    return at;
}

void tcKRLDatabase::ListShown() {
    const bool same = ListBox && listed_.Known() && ListBox->Count() == static_cast<int>(listed_.Size());
    shownList_ = same ? ListBox : nullptr;
    shownChanges_ = same ? ListBox->ChangeCount() : 0;
}

bool tcKRLDatabase::MoveListItem(const tKRLListedNames::tMove& move) {
    const TStringItems& listed = listed_.Items();
    const auto n = static_cast<std::ptrdiff_t>(listed.size());
    // A sorted list puts an item behind the equal ones; a refill keeps equal names
    // in row order. Where a later row has the same name, only a refill does that.
    if (move.to >= 0 && move.to + 1 < n &&
        CompareSortKey(listed[static_cast<std::size_t>(move.to + 1)].Text,
                       listed[static_cast<std::size_t>(move.to)].Text) == 0)
        return false;
    const std::ptrdiff_t before = n - (move.to >= 0 ? 1 : 0) + (move.from >= 0 ? 1 : 0);
    // A new entry stored from its pending item: the stored item takes its place.
    const bool replacing = storingPending_ && move.from < 0 && ListBox->Count() == before + 1 &&
                           pending_.at < ListBox->Count() && ListBox->GetObject(pending_.at) == pending_.row;
    if (!replacing && ListBox->Count() != before) return false;
    ListBox->BeginUpdate();
    bool placed = true;
    if (replacing) ListBox->Delete(pending_.at);
    if (move.from >= 0) ListBox->Delete(static_cast<int>(move.from));
    if (move.to >= 0) {
        const TStringItem& item = listed[static_cast<std::size_t>(move.to)];
        placed = ListBox->AddObject(item.Text, item.Object) == move.to;
    }
    // A refill leaves nothing selected.
    ListBox->Unselect();
    ListBox->EndUpdate();
    if (!placed) return false;
    ListShown();
    return true;
}

std::uint32_t tcKRLDatabase::NewID() {
    constexpr std::uint32_t kLastID = 0xFFFFFFFEu;
    const std::uint32_t largest = largestId_.Value();
    if (largest < kLastID) return largest + 1;
    // Only a damaged or foreign file gets here: count the IDs in use.
    std::vector<std::uint32_t> used;
    const std::int32_t n = KeyTable->RecordCount();
    for (std::int32_t r = 0; r < n; ++r)
        if (!KeyTable->RowIsDeleted(r))
            used.push_back(static_cast<std::uint32_t>(KeyTable->GetRowFieldValue(r, ColID).ToInt64()));
    std::sort(used.begin(), used.end());
    // Fewer rows than IDs: a free one is always found below kLastID.
    std::uint32_t id = 1;
    for (std::uint32_t u : used) {
        if (u > id) break;
        if (u == id) ++id;
    }
    return id;
}

void tcKRLDatabase::AttachTables() {
    lineRows_.Attach(DataTable, ColKeyID);
    listed_.Attach(KeyTable, ColKey);
    largestId_.Attach(KeyTable, ColID);
    pending_.set = false;
    shownList_ = nullptr;
}

void tcKRLDatabase::ResetTables() {
    KeyTable = DataTable = nullptr;
    KeyTableNo = DataTableNo = 0;
    ColID = ColKey = ColKeyID = ColSatzNr = ColDaten = 0;
    AttachTables();
}

bool tcKRLDatabase::OpenEngine(const std::string& fileName, const std::string& password, bool create) {
    // The engine claims the file before it gives it back the write permission that
    // a killed process's mark took: the mark of a window that has it open stays.
    DB = std::make_unique<tcQVDB>(fileName, password);
    DB->ScrambleKey = ScrambleKeys.DatabaseKey;
    DB->ReadOnly = OpenReadOnly && !create;
    DB->MustExist = !create;
    DB->OnRowChanged = [this](tcQVDB* db, tcQVDBTableAbstract* table, std::int32_t row, tRowChange change) {
        TableChanged(db, table, row, change);
    };
    changed_ = false;
    const std::int32_t rc = create ? DB->Create() : DB->Load();
    if (rc == tcQVDB::kOk) return true;
    failure_ = rc == tcQVDB::kInUse           ? tFailure::InUse
               : rc == tcQVDB::kUntrustedLink ? tFailure::UntrustedLink
                                              : tFailure::NotOpened;
    DB.reset();
    return false;
}

bool tcKRLDatabase::CreateDatabase(const std::string& fileName, const std::string& password) {
    failure_ = tFailure::NotOpened;
    // Through a link the file it points to is replaced; the link stays. A file that
    // stands at the name is replaced when the new database is first saved, as a
    // save replaces one; the database of another window is not taken from under it,
    // and nothing is made of a link that another user may have planted in a shared
    // folder, nor of links that go round in a loop.
    if (!OpenEngine(fileName, password, true)) return false;
    changed_ = true;  // a new database is written at its close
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
    AttachTables();
    return true;
}

bool tcKRLDatabase::OpenDatabase(const std::string& fileName, const std::string& password) {
    if (!CloseDatabase()) return false;  // the open database could not be written: keep it
    failure_ = tFailure::NotOpened;
    // No file, or a link that leads to none: nothing to open, and nothing is made
    // or removed (the engine would make a missing file).
    if (!FileExists(fileName)) return false;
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
        return false;
    }
    KeyTable->ScrambleSeed = ScrambleKeys.KeySeed;
    DataTable->ScrambleSeed = ScrambleKeys.DataSeed;
    AttachTables();
    changed_ = false;
    return true;
}

bool tcKRLDatabase::Released(std::int32_t saved) {
    // Unchanged since it was opened, the database is what the file held when it was
    // read: a file that cannot be written, or that another program has changed
    // since, stays as it is, and nothing is lost. A file that an earlier save left
    // damaged is mended only by a save.
    const bool keepsFile = saved == tcQVDB::kChangedOnDisk || saved == tcQVDB::kUntrustedLink ||
                           saved == tcQVDB::kSaveFailed;
    if (saved < 0 && !(keepsFile && !changed_)) {
        failure_ = saved == tcQVDB::kChangedOnDisk ? tFailure::ChangedOnDisk
                   : saved == tcQVDB::kUntrustedLink ? tFailure::UntrustedLink
                                                     : tFailure::NotSaved;
        return false;
    }
    if (saved >= 0) backupFailure_ = DB->BackupFailure();
    DB.reset();
    ResetTables();
    changed_ = false;
    return true;
}

bool tcKRLDatabase::CloseDatabase() {
    backupFailure_.clear();
    if (!DB) {
        ResetTables();
        return true;
    }
    DB->Backup = Backup;
    DB->HeaderFlag = 1;
    // A reader who may not write the file has nothing to write when nothing changed.
    if (!changed_ && !DB->MayWrite()) return Released(tcQVDB::kSaveFailed);
    return Released(DB->Save());
}

bool tcKRLDatabase::CloseReplacingChangedFile() {
    if (!DB) return CloseDatabase();
    DB->ReplaceChangedFile = true;
    return CloseDatabase();
}

std::string tcKRLDatabase::CloseToNewFile() {
    if (!DB) return {};
    backupFailure_.clear();
    // Beside the database, named after it and the time; a name that is taken gets
    // a number, and no file is ever replaced.
    const std::string name = DB->FileName;
    const std::string ext = ExtractFileExt(name);
    const std::string stem = name.substr(0, name.size() - ext.size());
    const std::string stamp = "_" + FormatDateTime("YYYYMMDD_HHNNSS", Now());
    // A long name is shortened so that the new one fits the system's limit.
    const auto nameFor = [&](int n) {
        return FitFileName(stem, stamp + (n == 1 ? std::string() : "_" + std::to_string(n)) + ext);
    };
    DB->Backup = false;
    DB->HeaderFlag = 1;
    std::string copy;
    if (const std::int32_t rc = DB->SaveToNewFile(nameFor, copy); rc < 0) {
        failure_ = rc == tcQVDB::kUntrustedLink ? tFailure::UntrustedLink : tFailure::NotSaved;
        return {};
    }
    DB.reset();
    ResetTables();
    changed_ = false;
    return copy;
}

bool tcKRLDatabase::ReadOnly() const { return DB && !DB->MayWrite(); }

void tcKRLDatabase::DiscardDatabase() {
    DB.reset();
    ResetTables();
}

bool tcKRLDatabase::FileDamaged() const { return DB && DB->FileDamaged(); }

std::string tcKRLDatabase::GetFileName() const { return DB ? DB->FileName : std::string(); }

void tcKRLDatabase::FillList() {
    if (!ListBox || !KeyTable) return;
    pending_.set = false;
    // What the table's fill gives (every live name with its row), handed over in
    // one go from the copy kept in the sorted list's order.
    ListBox->BeginUpdate();
    ListBox->Clear();
    if (ListBox->Sorted()) {
        ListBox->AddObjects(listed_.Items());
    } else {
        TStringItems byRow = listed_.Items();
        std::sort(byRow.begin(), byRow.end(), [](const TStringItem& a, const TStringItem& b) { return a.Object < b.Object; });
        ListBox->AddObjects(std::move(byRow));
    }
    ListBox->EndUpdate();
    ListShown();
}

std::int32_t tcKRLDatabase::GetCodeCount() { return KeyTable ? KeyTable->RecordCount() : 0; }

std::int32_t tcKRLDatabase::NewLinesList(std::uint32_t id) {
    const std::int32_t slot = DataTable->NewFindList();
    tcQVDBTableFindList* list = DataTable->FindLists[static_cast<std::size_t>(slot)].get();
    list->Column = ColKeyID;
    list->Value = Variant::FromUInt32(id);
    return slot;
}

bool tcKRLDatabase::ReadCode(std::int32_t row) {
    if (!KeyTable) return false;
    KeyTable->GoTo(row);
    if (KeyTable->CurrentRecord->IsDeleted()) {
        CodeID = -1;
        CodeName.clear();
        CodeText.Clear();
        return false;
    }
    std::uint8_t buf[kKeyRecordSize];
    KeyTable->GetRecord(buf);
    const std::uint32_t id = GetLE32(buf + kOffID);
    CodeID = static_cast<std::int32_t>(id);
    CodeName = ReadBoundedString(buf + kOffKey, kNameLength);

    // The same find list as a full scan would build, taken from the rows known by ID.
    const std::int32_t slot = NewLinesList(id);
    tcQVDBTableFindList* list = DataTable->FindLists[static_cast<std::size_t>(slot)].get();
    list->Rows = lineRows_.Of(id);
    list->SortByColumn(ColSatzNr);
    list->GetValues(ColDaten, CodeText);
    DataTable->FreeFindList(slot);
    return row >= 0 && row < KeyTable->RecordCount();
}

std::int32_t tcKRLDatabase::WriteCode(std::int32_t row) {
    if (!KeyTable) return row;
    std::uint8_t key[kKeyRecordSize] = {};
    std::uint8_t data[kDataRecordSize] = {};
    std::uint32_t id = static_cast<std::uint32_t>(CodeID);
    if (row < 0) id = NewID();
    PutLE32(key + kOffID, id);
    PutLE32(key + kOffParentID, 0);
    WriteBoundedString(key + kOffKey, kNameLength, CodeName);
    if (row < 0) {
        storingPending_ = pending_.set && pending_.row == row;
        pending_.set = false;
        row = KeyTable->Append(key);
        storingPending_ = false;
    } else {
        KeyTable->UpdateRow(row, key);
    }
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
    // The rows a find list on the ID would list, deleted in the same (row) order;
    // a copy, since each delete takes its row out of the kept ones.
    const std::vector<std::uint32_t> rows = lineRows_.Of(GetLE32(buf + kOffID));
    for (std::uint32_t r : rows) DataTable->DeleteRow(static_cast<std::int32_t>(r));
}

void tcKRLDatabase::DeleteCode(std::int32_t row) {
    if (!KeyTable) return;
    DeleteCodeText(row);
    KeyTable->DeleteRow(row);
}

void tcKRLDatabase::ClearCodes() {
    if (!KeyTable) return;
    KeyTable->Clear();
    DataTable->Clear();
}

void tcKRLDatabase::TableChanged(tcQVDB* /*database*/, tcQVDBTableAbstract* table, std::int32_t row,
                                 tRowChange change) {
    if (!table) return;
    changed_ = true;
    if (table == DataTable) lineRows_.Changed(row, change);
    if (table != KeyTable) return;
    largestId_.Changed(row, change);
    const bool shown = ListShowsCopy();
    const tKRLListedNames::tMove move = listed_.Changed(row, change, ListBox != nullptr);
    // The list no longer holds the copy unless it is brought along here.
    shownList_ = nullptr;
    switch (change) {
    case tRowChange::Written:
        if (!(shown && move.known && MoveListItem(move))) FillList();
        break;
    case tRowChange::Deleted:
        // A list that shows the copy loses the entry's item with it, and still
        // shows the copy: the next write moves one item instead of refilling. Any
        // other list's owner takes the item out itself.
        if (shown && move.known && move.from >= 0 && move.from < ListBox->Count() &&
            ListBox->GetObject(static_cast<int>(move.from)) == row) {
            ListBox->Delete(static_cast<int>(move.from));
            ListShown();
        }
        break;
    case tRowChange::Cleared:
        break;  // the list still shows the former entries until it is refilled
    }
}

} // namespace kr
