#pragma once

#include "KRLExchange.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kr {

// The entries an import has read, held until the whole file is read. Each is taken
// whole or the import is refused (EExchangeError naming the record): a name longer
// than an entry's, a character an entry cannot hold, more text than an import takes.
//
// Text comes in the program's code page 850, or in UTF-8 where the file plainly is
// UTF-8: from its byte-order mark on (Utf8FromStart), or else from the first record
// whose bytes beyond ASCII all form UTF-8 sequences. A record of the other kind
// after that is refused, so the two are never mixed up.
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
    tKRLExchange::tEntries Take() { return std::move(entries_); }

private:
    enum class tUtf8 { Unknown, Yes, No };
    std::string ToCodePage(const std::string& where, const char* part, const std::string& text);

    tKRLExchange::tEntries entries_;
    std::size_t used_ = 0;
    tUtf8 utf8_ = tUtf8::Unknown;
};

} // namespace kr
