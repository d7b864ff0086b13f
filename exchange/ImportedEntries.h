#pragma once

#include "KRLExchange.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kr {

// The entries an import has read, held until the whole file is read. Each is taken
// whole or the import is refused (EExchangeError naming the record): a name longer
// than an entry's, a character an entry cannot hold, more text than an import takes.
//
// The character set is the whole file's: UTF-8 when it begins with a byte-order
// mark (Utf8FromStart) or when every name and text in it beyond ASCII is UTF-8;
// otherwise code page 850, the program's own, throughout. One field that is no
// UTF-8 (such as "M\x81ller") settles it, wherever it stands, so that the program's
// own exports always read back as written. Text is converted once the file is read
// (Take); a character code page 850 lacks is then refused, naming its record.
//
// Memory goes with what is read: every record counts with the bytes it took of the
// file, its name and text and the cost of an entry, and no record may take more than
// a record limit. That keeps a file of the program's own export of a large database
// (hundreds of thousands of entries) well within reach, and refuses absurd files
// (millions of empty records, a text that never ends) before they are read far.
class tImportedEntries {
public:
    static constexpr std::size_t kMaxImport = std::size_t{128} << 20;
    static constexpr std::size_t kMaxRecord = std::size_t{1} << 20;
    static constexpr std::size_t kEntryCost = 64;

    // Refuses the whole import: its records come to more than kMaxImport.
    [[noreturn]] static void RefuseTotal();
    // Refuses `records` records of `bytes` bytes each before any is read.
    static void RequireRoomFor(std::uint64_t records, std::uint64_t bytes);

    // What the next record may still take of the file, its texts included.
    std::size_t Room() const;
    // Whether a record found longer than Room() overruns the whole import's limit,
    // rather than the one of a single record.
    bool TotalIsTheLimit() const;
    // Refuses the record named by `where` ("Line 5", "Record 5") for taking more
    // than Room(): the whole import or this one record, whichever limit it is.
    [[noreturn]] void RefuseRecord(const std::string& where) const;

    // The file begins with a UTF-8 byte-order mark.
    void Utf8FromStart() { utf8_ = tUtf8::Yes; }
    // The entry of the record `where`, which took `bytes` of the file.
    void Add(const std::string& where, std::string name, std::string text, std::size_t bytes);

    bool Empty() const { return entries_.empty(); }
    // The entries, in code page 850, once every record is read.
    tKRLExchange::tEntries Take();

private:
    enum class tUtf8 { Unknown, Yes, No };
    // A record whose text may be UTF-8: converted or checked once the file is read.
    struct tPending {
        std::size_t entry;
        std::string where;
    };
    void ToCodePage(const std::string& where, const char* part, std::string& text) const;
    void CheckNameLength(const std::string& where, const std::string& name) const;

    tKRLExchange::tEntries entries_;
    std::vector<tPending> pending_;
    std::size_t used_ = 0;
    tUtf8 utf8_ = tUtf8::Unknown;
};

} // namespace kr
