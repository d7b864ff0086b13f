#include "codes/uKRLDatabase.h"

#include "engine/uQVDB.h"
#include "platform/core/AppIdentity.h"
#include "platform/core/BoundedString.h"
#include "platform/core/FileUtils.h"
#include "platform/core/LittleEndian.h"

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

void tcKRLDatabase::ForgetLineRows() {
    lineRows_.clear();
    lineRowsKnown_ = false;
}

tcKRLDatabase::tTableStamp tcKRLDatabase::StampOf(tcQVDBTable* table) {
    return {table->RecordCount(), table->FreeHead};
}

bool tcKRLDatabase::WriteExplains(const tTableStamp& before, tcQVDBTable* table, std::int32_t row, bool& appended) {
    const tTableStamp now = StampOf(table);
    appended = false;
    if (now == before) return true;
    appended = (row == before.count && now.count == before.count + 1 && now.freeHead == before.freeHead) ||
               (row == before.freeHead && now.count == before.count);
    return appended;
}

void tcKRLDatabase::LineWritten(std::int32_t row) {
    if (!lineRowsKnown_) return;
    bool appended = false;
    // A line rewritten in place may now belong to another entry: count anew.
    if (!WriteExplains(lineRowsStamp_, DataTable, row, appended) || !appended) {
        ForgetLineRows();
        return;
    }
    lineRowsStamp_ = StampOf(DataTable);
    const Variant keyId = DataTable->GetRowFieldValue(row, ColKeyID);
    if (!keyId.IsInteger()) return;
    std::vector<std::uint32_t>& rows = lineRows_[static_cast<std::uint32_t>(keyId.ToInt64())];
    const auto r = static_cast<std::uint32_t>(row);
    rows.insert(std::upper_bound(rows.begin(), rows.end(), r), r);
}

const std::vector<std::uint32_t>& tcKRLDatabase::LineRowsOf(std::uint32_t id) {
    if (lineRowsKnown_ && StampOf(DataTable) != lineRowsStamp_) ForgetLineRows();
    if (!lineRowsKnown_) {
        const std::int32_t n = DataTable->RecordCount();
        // Only the IDs are read: the lines stay scrambled in their slots.
        for (std::int32_t r = 0; r < n; ++r) {
            if (DataTable->RowIsDeleted(r)) continue;
            const Variant keyId = DataTable->GetRowFieldValue(r, ColKeyID);
            if (!keyId.IsInteger()) continue;
            lineRows_[static_cast<std::uint32_t>(keyId.ToInt64())].push_back(static_cast<std::uint32_t>(r));
        }
        lineRowsKnown_ = true;
        lineRowsStamp_ = StampOf(DataTable);
    }
    static const std::vector<std::uint32_t> kNone;
    const auto it = lineRows_.find(id);
    return it == lineRows_.end() ? kNone : it->second;
}

void tcKRLDatabase::ForgetListedNames() {
    pending_.set = false;
    listed_.clear();
    listedKnown_ = false;
    shownList_ = nullptr;
}

const TStringItems& tcKRLDatabase::ListedNames() {
    if (listedKnown_ && StampOf(KeyTable) != listedStamp_) ForgetListedNames();
    if (!listedKnown_) {
        listed_ = KeyTable->ListItems("*", ColKey, -2);
        SortItemsByKey(listed_);
        listedKnown_ = true;
        listedStamp_ = StampOf(KeyTable);
    }
    return listed_;
}

namespace {
// The place of an item in the list's order: by key, equal keys by row.
bool ListedBefore(const TStringItem& a, const TStringItem& b) {
    const int c = CompareSortKey(a.Text, b.Text);
    return c < 0 || (c == 0 && a.Object < b.Object);
}
} // namespace

std::ptrdiff_t tcKRLDatabase::NameDeleted(std::int32_t row) {
    // The list no longer shows the copy: its owner takes the item out itself.
    shownList_ = nullptr;
    const auto it = std::find_if(listed_.begin(), listed_.end(), [row](const TStringItem& i) { return i.Object == row; });
    if (it == listed_.end()) return -1;
    const std::ptrdiff_t at = it - listed_.begin();
    listed_.erase(it);
    return at;
}

tcKRLDatabase::tNameMove tcKRLDatabase::NameWritten(std::int32_t row) {
    tNameMove move;
    if (!listedKnown_) return move;
    bool appended = false;
    // Without a list nothing asks for the names: keeping them would cost every
    // write of an import a move of the whole copy.
    if (!ListBox || !WriteExplains(listedStamp_, KeyTable, row, appended)) {
        ForgetListedNames();
        return move;
    }
    listedStamp_ = StampOf(KeyTable);
    move.known = true;
    move.from = NameDeleted(row);
    // A deleted row rewritten stays deleted, and unlisted.
    if (KeyTable->RowIsDeleted(row)) return move;
    TStringItem item{Bounded(KeyTable->GetRowFieldValue(row, ColKey).ToString(), 255), row};
    const auto at = listed_.insert(std::upper_bound(listed_.begin(), listed_.end(), item, ListedBefore), std::move(item));
    move.to = at - listed_.begin();
    return move;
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
    const bool same = ListBox && listedKnown_ && ListBox->Count() == static_cast<int>(listed_.size());
    shownList_ = same ? ListBox : nullptr;
    shownChanges_ = same ? ListBox->ChangeCount() : 0;
}

bool tcKRLDatabase::MoveListItem(const tNameMove& move) {
    const auto n = static_cast<std::ptrdiff_t>(listed_.size());
    // A sorted list puts an item behind the equal ones; a refill keeps equal names
    // in row order. Where a later row has the same name, only a refill does that.
    if (move.to >= 0 && move.to + 1 < n &&
        CompareSortKey(listed_[static_cast<std::size_t>(move.to + 1)].Text,
                       listed_[static_cast<std::size_t>(move.to)].Text) == 0)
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
        const TStringItem& item = listed_[static_cast<std::size_t>(move.to)];
        placed = ListBox->AddObject(item.Text, item.Object) == move.to;
    }
    // A refill leaves nothing selected.
    ListBox->Unselect();
    ListBox->EndUpdate();
    if (!placed) return false;
    ListShown();
    return true;
}

std::uint32_t tcKRLDatabase::LargestID() {
    if (!maxIdKnown_ || StampOf(KeyTable) != maxIdStamp_) {
        Variant maxValue = Variant::FromUInt32(0);
        KeyTable->GetMaxValue(ColID, 0, 0, maxValue);
        maxId_ = static_cast<std::uint32_t>(maxValue.ToInt64());
        maxIdKnown_ = true;
        maxIdStamp_ = StampOf(KeyTable);
    }
    return maxId_;
}

std::uint32_t tcKRLDatabase::NewID() {
    constexpr std::uint32_t kLastID = 0xFFFFFFFEu;
    const std::uint32_t largest = LargestID();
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

void tcKRLDatabase::ResetTables() {
    ForgetLineRows();
    ForgetListedNames();
    maxIdKnown_ = false;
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
    // Through a link the file it points to is replaced; the link stays. Links that
    // go round in a loop point to no file: nothing is made of them.
    const std::string target = ResolveLinks(fileName);
    if (target.empty()) return false;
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
        ListBox->AddObjects(ListedNames());
    } else {
        TStringItems byRow = ListedNames();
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
    list->Rows = LineRowsOf(id);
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
        bool appended = false;
        maxIdKnown_ = maxIdKnown_ && WriteExplains(maxIdStamp_, KeyTable, row, appended) && appended;
        if (maxIdKnown_) {
            maxId_ = std::max(maxId_, id);
            maxIdStamp_ = StampOf(KeyTable);
        }
    } else {
        // Rewriting an entry keeps its ID; anything else is counted anew.
        if (KeyTable->RowIsDeleted(row) || KeyTable->GetRowFieldValue(row, ColID).ToInt64() != id)
            maxIdKnown_ = false;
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
    const std::uint32_t id = GetLE32(buf + kOffID);
    // The rows a find list on the ID would list, deleted in the same (row) order.
    const std::vector<std::uint32_t> rows = LineRowsOf(id);
    lineRows_.erase(id);
    for (std::uint32_t r : rows) DataTable->DeleteRow(static_cast<std::int32_t>(r));
    lineRowsStamp_ = StampOf(DataTable);
}

void tcKRLDatabase::DeleteCode(std::int32_t row) {
    if (!KeyTable) return;
    DeleteCodeText(row);
    const bool shown = ListShowsCopy();
    const bool listed = listedKnown_ && StampOf(KeyTable) == listedStamp_;
    // Without the entry of the largest ID the largest is counted anew.
    const bool maxIdKept = maxIdKnown_ && StampOf(KeyTable) == maxIdStamp_ &&
                           (KeyTable->RowIsDeleted(row) || KeyTable->GetRowFieldValue(row, ColID).ToInt64() != maxId_);
    KeyTable->DeleteRow(row);
    maxIdKnown_ = maxIdKept;
    if (maxIdKept) maxIdStamp_ = StampOf(KeyTable);
    if (!listed) {
        ForgetListedNames();
        return;
    }
    const std::ptrdiff_t at = NameDeleted(row);
    listedStamp_ = StampOf(KeyTable);
    // A list that shows the copy loses the entry's item with it, and still shows
    // the copy: the next write moves one item instead of refilling.
    if (shown && at >= 0 && at < ListBox->Count() && ListBox->GetObject(static_cast<int>(at)) == row) {
        ListBox->Delete(static_cast<int>(at));
        ListShown();
    }
}

void tcKRLDatabase::ClearCodes() {
    if (!KeyTable) return;
    KeyTable->Clear();
    DataTable->Clear();
    // Nothing is left to list or to look up.
    lineRows_.clear();
    lineRowsKnown_ = true;
    lineRowsStamp_ = StampOf(DataTable);
    listed_.clear();
    listedKnown_ = true;
    listedStamp_ = StampOf(KeyTable);
    shownList_ = nullptr;  // the list still shows the former entries
    maxId_ = 0;
    maxIdKnown_ = true;
    maxIdStamp_ = StampOf(KeyTable);
}

void tcKRLDatabase::TableChanged(tcQVDB* /*database*/, tcQVDBTableAbstract* table, std::int32_t row) {
    if (table == DataTable) LineWritten(row);
    if (table == KeyTable) {
        const bool shown = ListShowsCopy();
        const tNameMove move = NameWritten(row);
        if (!(shown && move.known && MoveListItem(move))) FillList();
    }
}

} // namespace kr
