#pragma once

#include "codes/KRLScrambleKeys.h"
#include "codes/KRLTableCopies.h"
#include "engine/QVDBRowChange.h"
#include "platform/core/StringList.h"

#include <cstdint>
#include <memory>
#include <string>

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

    // Why the last create, open or close answered false.
    enum class tFailure {
        None,
        NotOpened,      // a wrong password, or a file that is not a codes database
        InUse,          // another process has the file open to write it
        UntrustedLink,  // a link in a shared sticky folder that another user owns
        NotSaved,       // the file could not be written
        ChangedOnDisk,  // another program changed the file since it was read or written
    };
    tFailure LastFailure() const { return failure_; }

    bool CreateDatabase(const std::string& fileName, const std::string& password);
    bool OpenDatabase(const std::string& fileName, const std::string& password);
    // Saves and releases the open database. False when the file could not be
    // written: the database then stays open and unchanged, so the caller can tell
    // the user and try again or discard. True when none is open. Nothing is
    // written, and the close succeeds, when nothing was changed since the database
    // was opened and the file may not be written or changed on disk meanwhile: the
    // file stays as it is. A changed database over a file changed on disk is
    // refused (ChangedOnDisk) until the user chooses one of the two below.
    bool CloseDatabase();
    // The user's yes: the file changed on disk is replaced all the same.
    bool CloseReplacingChangedFile();
    // The user's no: the file on disk stays, and the entries go to a new file
    // beside it, named after the database with the time; answers that name, empty
    // when it could not be written (the database stays open then).
    std::string CloseToNewFile();
    // After a close that wrote the file with Backup set: why no backup copy was
    // made; empty when it was made.
    const std::string& BackupFailure() const { return backupFailure_; }
    // Whether the open database can never be saved by this user (a file the user
    // may read but not write).
    bool ReadOnly() const;
    // Whether anything was changed since the database was opened or created.
    bool Changed() const { return changed_; }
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
    // The engine's one notice of every change to a table's rows (written, deleted,
    // cleared): the copies kept beside the tables, and the list that shows the
    // names, follow it here alone.
    void TableChanged(tcQVDB* database, tcQVDBTableAbstract* table, std::int32_t row, tRowChange change);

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
    // Set before OpenDatabase: the file is only looked at, without claiming it
    // (also while another window has it open), and never written.
    bool OpenReadOnly = false;

    // The scramble constants in use (built in, or from the settings).
    tKRLScrambleKeys ScrambleKeys;

private:
    bool OpenEngine(const std::string& fileName, const std::string& password, bool create = false);
    void DeleteCodeText(std::int32_t row);
    void ResetTables();
    // A find list over "KeyDaten" for the lines of the entry with this ID, not yet
    // built; the caller frees it. Answers the find list's place.
    std::int32_t NewLinesList(std::uint32_t id);
    // The copies follow the tables just taken up.
    void AttachTables();

    bool Released(std::int32_t saved);

    tFailure failure_ = tFailure::None;
    bool changed_ = false;
    std::string backupFailure_;

    tKRLLineRows lineRows_;
    tKRLListedNames listed_;
    tKRLLargestID largestId_;

    // The list as the last refill left it, with its change count then: while it
    // still counts the same, it holds exactly the names copy, and one written entry
    // needs only its own item taken out and put in again.
    bool ListShowsCopy() const;
    bool MoveListItem(const tKRLListedNames::tMove& move);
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

    // The ID of a new entry: one above the largest, or, when none is left there,
    // the smallest that no live entry holds. Never 0xFFFFFFFF, which reads back as
    // -1, the ID of a deleted row.
    std::uint32_t NewID();
};

} // namespace kr
