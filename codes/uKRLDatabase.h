#pragma once

#include "codes/KRLScrambleKeys.h"
#include "platform/core/StringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kr {

class tcQVDB;
class tcQVDBTable;
class tcQVDBTableAbstract;

// The program's entries over the storage engine: each entry is one row of table
// "Key" (ID, ParentID, name) and one row of "KeyDaten" per text line (KeyID,
// SatzNr, line). Holds one current entry in CodeID, CodeName and CodeText, through
// which callers hand entries in and out. Free of any GUI: ListBox is the list
// box's items.
class tcKRLDatabase {
public:
    // Record sizes and field offsets of the two tables are part of the file format.
    static constexpr std::int32_t kKeyRecordSize = 49;
    static constexpr std::int32_t kDataRecordSize = 59;
    static constexpr std::size_t kNameLength = 40;
    static constexpr std::size_t kLineLength = 50;

    tcKRLDatabase();
    // Closes the open database (saving it); when that save fails the changes are
    // released all the same, since nothing is left to hand them to.
    virtual ~tcKRLDatabase();
    tcKRLDatabase(const tcKRLDatabase&) = delete;
    tcKRLDatabase& operator=(const tcKRLDatabase&) = delete;

    bool CreateDatabase(const std::string& fileName, const std::string& password);
    bool OpenDatabase(const std::string& fileName, const std::string& password);
    // Saves and releases the open database. False when the file could not be
    // written: the database then stays open and unchanged, so the caller can tell
    // the user and try again or discard. True when none is open.
    bool CloseDatabase();
    // After a CloseDatabase that answered false: whether the file on disk is damaged
    // (a save in place that could not put the old content back). The entries are
    // still whole in memory, and only a save that succeeds mends the file.
    bool FileDamaged() const;
    // Releases the open database without saving it.
    void DiscardDatabase();
    std::string GetFileName() const;
    void FillList();
    // Puts the item of a new entry that is not stored yet (its negative row as the
    // object) into the list and answers its place. Storing the entry under that
    // row then puts the stored item in its stead instead of refilling the list.
    int AddPendingItem(const std::string& text, std::int32_t row);
    std::int32_t GetCodeCount();
    // True when the row holds a live entry. A deleted row reads as CodeID -1, but
    // so may a live entry whose stored ID is 0xFFFFFFFF: ask this, not the ID.
    bool ReadCode(std::int32_t row);
    std::int32_t WriteCode(std::int32_t row);
    // Deletes the entry and its lines; a list that shows every entry as the last
    // refill left it loses the entry's item too.
    void DeleteCode(std::int32_t row);
    void ClearCodes();
    void TableChanged(tcQVDB* database, tcQVDBTableAbstract* table, std::int32_t row);

    std::unique_ptr<tcQVDB> DB;
    tcQVDBTable* KeyTable = nullptr;
    std::int32_t KeyTableNo = 0;
    std::int32_t ColID = 0;
    std::int32_t ColKey = 0;
    tcQVDBTable* DataTable = nullptr;
    std::int32_t DataTableNo = 0;
    std::int32_t ColKeyID = 0;
    std::int32_t ColSatzNr = 0;
    std::int32_t ColDaten = 0;
    TStrings* ListBox = nullptr;
    std::int32_t CodeID = 0;
    std::string CodeName;
    TStringList CodeText;
    bool Backup = false;

    // The scramble constants in use (built in, or from the settings).
    tKRLScrambleKeys ScrambleKeys;

private:
    bool OpenEngine(const std::string& fileName, const std::string& password);
    void DeleteCodeText(std::int32_t row);
    void ResetTables();
    // A find list over "KeyDaten" for the lines of the entry with this ID, not yet
    // built; the caller frees it. Answers the find list's place.
    std::int32_t NewLinesList(std::uint32_t id);
    // The live line rows of every entry by its ID, in row order: made by one pass over
    // "KeyDaten" at the first read after a change, so reading every entry (the export)
    // costs one pass instead of one per entry. Forgotten whenever "KeyDaten" changes.
    const std::vector<std::uint32_t>& LineRowsOf(std::uint32_t id);
    void ForgetLineRows();
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> lineRows_;
    bool lineRowsKnown_ = false;

    // What a table's row count and free-list head were when a copy kept here was
    // last brought up to date: a row deleted, or the table cleared, behind this
    // object's back changes one of them, and the copy is then made anew.
    struct tTableStamp {
        std::int32_t count = -1;
        std::int32_t freeHead = -1;
        bool operator==(const tTableStamp&) const = default;
    };
    static tTableStamp StampOf(tcQVDBTable* table);
    // Whether the write of `row` explains the change from `before` to the table's
    // stamp now: an update changes nothing, an append adds a row or takes the head
    // of the free list.
    static bool WriteExplains(const tTableStamp& before, tcQVDBTable* table, std::int32_t row, bool& appended);
    tTableStamp lineRowsStamp_;
    void LineWritten(std::int32_t row);

    // The list's items as a full refill gives them (every live name with its row,
    // in the sorted list's order: by key, equal keys by row), kept up to date with
    // each written or deleted entry, so that a refill costs no scan and no sort.
    // Made at the first refill and forgotten while no list is attached.
    const TStringItems& ListedNames();
    void ForgetListedNames();
    // Where the row's item was and is now in the copy (-1: nowhere); known false
    // when the copy had to be given up.
    struct tNameMove {
        bool known = false;
        std::ptrdiff_t from = -1;
        std::ptrdiff_t to = -1;
    };
    tNameMove NameWritten(std::int32_t row);
    std::ptrdiff_t NameDeleted(std::int32_t row);
    TStringItems listed_;
    bool listedKnown_ = false;
    tTableStamp listedStamp_;

    // The list as the last refill left it, with its change count then: while it
    // still counts the same, it holds exactly the copy, and one written entry
    // needs only its own item taken out and put in again.
    bool ListShowsCopy() const;
    bool MoveListItem(const tNameMove& move);
    void ListShown();
    TStrings* shownList_ = nullptr;
    std::uint64_t shownChanges_ = 0;
    // The item of AddPendingItem while the list holds the copy beside it, and
    // whether the write now running stores its entry.
    struct tPendingItem {
        bool set = false;
        std::int32_t row = 0;
        int at = -1;
    };
    tPendingItem pending_;
    bool storingPending_ = false;

    // The largest ID over the rows of "Key" (deleted rows count 0), kept up to date
    // with each new entry so that the next ID costs no scan of the table.
    std::uint32_t LargestID();
    // The ID of a new entry: one above the largest, or, when none is left there,
    // the smallest that no live entry holds. Never 0xFFFFFFFF, which reads back as
    // -1, the ID of a deleted row.
    std::uint32_t NewID();
    std::uint32_t maxId_ = 0;
    bool maxIdKnown_ = false;
    tTableStamp maxIdStamp_;
};

} // namespace kr
