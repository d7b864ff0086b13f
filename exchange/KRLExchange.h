#pragma once

#include "exchange/DBStream.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kr {

class tcKRLDatabase;

// An export or import that could not be done. The text names the file and the reason.
class EExchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file types, in the order the export/import dialog offers them.
enum : std::int32_t {
    kxtDBase = 0,  // dBase table with its memo file
    kxtCSV = 1,    // text with ";" between the fields
};

// One entry as an import file gives it: the name and the whole text.
struct tKRLImportEntry {
    std::string Name;
    std::string Text;
};

// Moves all entries of a codes database into a dBase table or a CSV file, or replaces
// them all by the records of such a file. Entries are reached only through the codes
// database's current entry. The export/import dialog derives from it; the work itself
// needs no GUI.
class tKRLExchange {
public:
    virtual ~tKRLExchange() = default;

    // Writes every live entry, in row order, over any file of that name. Raises
    // EExchangeError, having changed no file, when no database is open, a dBase
    // table would share its memo file's name, a file it would write (or the table's
    // index directory) is the open database, a file in the way is read-only or no
    // regular file, or the files cannot be created or written; nothing is then
    // claimed to be exported, and no partial file is left.
    void ExportCodes(std::int32_t FileType);
    // Replaces every entry by the records of the file. The whole file is read before
    // the first entry is removed, so a file that is missing, holds no entries or
    // cannot be read to its end raises EExchangeError and leaves every entry as it
    // was; so does a table whose layout or memo texts do not hold together or that is
    // of a kind not read, a CSV text that is no Keyroll CSV export, and a file whose
    // records come to more than the entries can usefully hold. The message names the
    // file, the part of it and what was expected there.
    void ImportCodes(std::int32_t FileType);

    using tEntries = std::vector<tKRLImportEntry>;

    // The single steps behind them; they raise the platform's errors unchanged. The
    // exports write a new file of that name; the imports only read: every record of
    // the file, in record order.
    void ExportDBase(const std::string& file);
    void ExportCSV(const std::string& file);
    tEntries ImportDBase();
    tEntries ImportCSV();
    // Removes every entry and stores these as new ones, with the IDs 1, 2, 3 ...
    void ReplaceCodes(const tEntries& entries);

    // Every stream reports each change of its status here.
    virtual void StreamStatus(tDBStream& Sender);

    tcKRLDatabase* Codes = nullptr;  // the database the entries come from and go to
    std::string FileName;            // the export or import file

private:
    TDBStatusEvent StatusEvent();
};

} // namespace kr
