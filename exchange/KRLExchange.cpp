#include "KRLExchange.h"

#include "CSVReader.h"
#include "ExportFiles.h"
#include "ImportedEntries.h"
#include "codes/uKRLDatabase.h"
#include "exchange/CSVStream.h"
#include "exchange/DBaseStream.h"
#include "engine/dbformat/DBaseTableFormat.h"
#include "engine/dbformat/DBaseFiles.h"
#include "platform/core/BoundedString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileUtils.h"
#include "platform/core/Streams.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

namespace kr {

namespace {

// The fields of an export, the same for both file types, and the two an import reads.
constexpr std::int32_t kFieldKey = 2;
constexpr std::int32_t kFieldDaten = 3;
constexpr std::int32_t kExportFieldCount = 4;

void AddExportFields(tDBStream& stream) {
    stream.AddField("ID", dftNumber, 10, 0);
    stream.AddField("ParentID", dftNumber, 10, 0);
    stream.AddField("Key", dftText, 40, 0);
    stream.AddField("Daten", dftMemo, 0, 0);
}

void SetExportValues(tDBStream& stream, const tcKRLDatabase& codes) {
    stream.SetFieldValue(0, Variant::FromUInt32(static_cast<std::uint32_t>(codes.CodeID)));
    stream.SetFieldValue(1, Variant::FromUInt8(0));
    stream.SetFieldValue(kFieldKey, Variant::FromString(codes.CodeName));
    stream.SetFieldValue(kFieldDaten, Variant::FromString(codes.CodeText.GetText()));
}

// Loads each live entry, in row order, as the codes database's current entry.
template <class Write>
void ForEachCode(tcKRLDatabase& codes, Write write) {
    const std::int32_t n = codes.GetCodeCount();
    for (std::int32_t row = 0; row < n; ++row) {
        if (!codes.ReadCode(row)) continue;  // a deleted row slot
        write();
    }
}

const char kNoDatabase[] = "No database is open.";
const char kMissing[] = "The file does not exist.";
const char kNoEntries[] = "The file holds no entries.";

// The first line of a CSV export: the names of its fields, joined by ";".
const char* const kCSVHeaderNames[] = {"ID", "PARENTID", "KEY", "DATEN"};
constexpr std::size_t kCSVHeaderMax = 256;

// What the 32 bytes at the start of a table tell before it is opened as one: a
// kind of table this program does not read, no records at all, or more records than
// an import takes. A missing or empty file is left to the stream, which reports it.
void CheckTableHeader(const std::string& fileName) {
    if (!FileExists(fileName)) return;
    RequireRegularFile(fileName, DBaseTableLabel(fileName));
    if (FileSizeByName(fileName) <= 0) return;
    TDBaseTableHeader h;
    {
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        h = ReadDBaseTableHeaderBytes(file, fileName);
    }
    const std::string kind = DBaseKindNotRead(h.version);
    if (!kind.empty()) {
        char version[8];
        std::snprintf(version, sizeof version, "0x%02X", h.version);
        throw EExchangeError("The table is a " + kind + " table (version byte " + version +
                             "), a kind this program does not read.");
    }
    if (h.recordCount == 0) throw EExchangeError(kNoEntries);
    tImportedEntries::RequireRoomFor(h.recordCount, h.recordLength);
}

// A field of the current record as the import takes it: a memo's text checked
// against its memo file, any other field's value as text; nullopt for a memo text
// longer than maxLength.
std::optional<std::string> FieldText(tDBaseStream& stream, std::int32_t index, std::size_t maxLength) {
    const tDBHeaderField& field = *stream.Fields[static_cast<std::size_t>(index)];
    if (field.FieldType == dftMemo) return stream.ReadMemoText(index, maxLength);
    try {
        return stream.GetFieldValue(index).ToString();
    } catch (const EConvertError& e) {
        throw EExchangeError("Record " + std::to_string(stream.RecNo + 1) + ", field " + field.Name + ": " + e.what() +
                             ".");
    }
}

// Reads the first line of a CSV text, which must be the header line of an export:
// its field names, in any letter case, and perhaps an empty field behind them (a
// spreadsheet's trailing separator). Answers how many fields a record may have.
std::size_t RequireCSVExportHeader(tCSVReader& reader) {
    tCSVRecord header;
    try {
        if (reader.Next(header, kCSVHeaderMax) && header.Line == 1) {
            std::vector<std::string>& names = header.Fields;
            const bool trailing = names.size() == std::size(kCSVHeaderNames) + 1 && names.back().empty();
            if (trailing) names.pop_back();
            if (names.size() == std::size(kCSVHeaderNames) &&
                std::equal(names.begin(), names.end(), std::begin(kCSVHeaderNames),
                           [](const std::string& a, const char* b) { return SameTextAscii(a, b); }))
                return names.size() + (trailing ? 1 : 0);
        }
    } catch (const ECSVFormatError&) {
    } catch (const ECSVRecordTooLong&) {
    }
    std::string line;
    for (const char* name : kCSVHeaderNames) {
        if (!line.empty()) line += ';';
        line += name;
    }
    throw EExchangeError(std::string(kNoEntries) + " It is not a Keyroll CSV export, whose first line is " + line + ".");
}

// A record whose fields are all empty: a row a spreadsheet left blank.
bool IsBlank(const tCSVRecord& record) {
    return std::all_of(record.Fields.begin(), record.Fields.end(), [](const std::string& f) { return f.empty(); });
}

} // namespace

TDBStatusEvent tKRLExchange::StatusEvent() {
    return [this](tDBStream& Sender) { StreamStatus(Sender); };
}

void tKRLExchange::StreamStatus(tDBStream&) {}

void tKRLExchange::ExportCodes(std::int32_t FileType) {
    try {
        if (!Codes || Codes->GetFileName().empty()) throw EExchangeError(kNoDatabase);
        tExportFiles files(FileName, FileType != kxtCSV, Codes->GetFileName());
        try {
            if (FileType == kxtCSV)
                ExportCSV(files.WorkName());
            else
                ExportDBase(files.WorkName());
        } catch (const std::exception& e) {
            // What was written goes with the work folder; the old files stay.
            throw EExchangeError(files.AsPlaced(e.what()) + "\nNo file has been changed.");
        }
        files.Commit();
    } catch (const std::exception& e) {
        throw EExchangeError("The entries could not be exported to " + FileName + ":\n" + e.what());
    }
}

void tKRLExchange::ImportCodes(std::int32_t FileType) {
    tEntries entries;
    try {
        if (!Codes || Codes->GetFileName().empty()) throw EExchangeError(kNoDatabase);
        entries = FileType == kxtCSV ? ImportCSV() : ImportDBase();
        // An import that would leave no entry at all has read nothing to replace them by.
        if (entries.empty()) throw EExchangeError(kNoEntries);
    } catch (const std::exception& e) {
        throw EExchangeError("The entries could not be imported from " + FileName + ":\n" + e.what() +
                             "\nNo entry has been changed.");
    }
    ReplaceCodes(entries);
}

void tKRLExchange::ExportDBase(const std::string& file) {
    tDBaseStream stream(file, false, StatusEvent());
    AddExportFields(stream);
    ForEachCode(*Codes, [&] {
        stream.Append();
        SetExportValues(stream, *Codes);
        stream.Post();
    });
    // Only bytes that reached the file count as exported.
    stream.Flush();
}

void tKRLExchange::ExportCSV(const std::string& file) {
    tCSVStream stream(file, false, StatusEvent());
    stream.Separator = ';';
    AddExportFields(stream);
    ForEachCode(*Codes, [&] {
        stream.NewRecord();
        SetExportValues(stream, *Codes);
        stream.PostRecord();
    });
    stream.Flush();
}

tKRLExchange::tEntries tKRLExchange::ImportDBase() {
    CheckTableHeader(FileName);
    tDBaseStream stream(FileName, true, StatusEvent());
    if (!stream.FileStream) throw EExchangeError(FileExists(FileName) ? kNoEntries : kMissing);
    // What the stream would read as empty or garbled fields is refused instead.
    stream.Validate();
    // An export that could not finish writing a table where it stands leaves its
    // version byte zero, so that it is not read with another export's memo file.
    if (stream.Version == 0 &&
        std::any_of(stream.Fields.begin(), stream.Fields.begin() + stream.FieldCount,
                    [](const auto& field) { return field->FieldType == dftMemo; }))
        throw EExchangeError("The table was taken out of use by an export that could not finish (its version byte is "
                             "0): it holds no complete export. Export again to replace it.");
    // The fields are taken by position, whatever their names.
    if (stream.FieldCount < kExportFieldCount)
        throw EExchangeError("The table has " + std::to_string(stream.FieldCount) + " fields; at least " +
                             std::to_string(kExportFieldCount) + " are needed.");
    tImportedEntries imported;
    const std::size_t recordSize = stream.DataLength + std::size_t{1};
    // A memo text is refused by its length before it is read.
    auto readField = [&](const std::string& where, std::int32_t index, std::size_t taken) {
        if (taken > imported.Room()) imported.RefuseRecord(where);
        std::optional<std::string> t = FieldText(stream, index, imported.Room() - taken);
        if (!t) imported.RefuseRecord(where);
        return std::move(*t);
    };
    for (std::uint32_t i = 0; i < stream.RecordCount; ++i) {
        stream.GotoRecord(i);
        const std::string where = "Record " + std::to_string(i + 1);
        std::string name = readField(where, kFieldKey, recordSize);
        std::string daten = readField(where, kFieldDaten, recordSize + name.size());
        const std::size_t bytes = recordSize + name.size() + daten.size();
        imported.Add(where, std::move(name), std::move(daten), bytes);
    }
    return imported.Take();
}

tKRLExchange::tEntries tKRLExchange::ImportCSV() {
    if (!FileExists(FileName)) throw EExchangeError(kMissing);
    RequireRegularFile(FileName, "The file");
    if (FileSizeByName(FileName) <= 0) throw EExchangeError(kNoEntries);
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    tImportedEntries imported;
    // A byte-order mark says the text is UTF-8; it is no part of the header line.
    char bom[3] = {};
    if (file.Read(bom, sizeof bom) == sizeof bom && std::string(bom, sizeof bom) == "\xEF\xBB\xBF")
        imported.Utf8FromStart();
    else
        file.SetPosition(0);
    // Read a piece at a time: nothing beyond the entries taken is held.
    tCSVReader reader([&file](char* buffer, std::size_t count) { return file.Read(buffer, count); }, ';');
    const std::size_t maxFields = RequireCSVExportHeader(reader);
    tCSVRecord record;
    try {
        while (reader.Next(record, imported.Room())) {
            const std::string where = "Line " + std::to_string(record.Line);
            if (IsBlank(record)) continue;
            const std::size_t fields = record.Fields.size();
            if (fields < static_cast<std::size_t>(kExportFieldCount))
                throw EExchangeError(where + " has " + std::to_string(fields) + " fields; at least " +
                                     std::to_string(kExportFieldCount) + " are needed.");
            // A field the header does not name would be dropped; only the empty one
            // behind a trailing separator may follow the four.
            if (fields > maxFields || (fields > static_cast<std::size_t>(kExportFieldCount) && !record.Fields.back().empty()))
                throw EExchangeError(where + " has " + std::to_string(fields) + " fields, more than the " +
                                     std::to_string(kExportFieldCount) + " the header names.");
            imported.Add(where, std::move(record.Fields[kFieldKey]), std::move(record.Fields[kFieldDaten]),
                         record.Bytes);
        }
    } catch (const ECSVFormatError& e) {
        throw EExchangeError(std::string("The file is no CSV text: ") + e.what() + ".");
    } catch (const ECSVRecordTooLong&) {
        imported.RefuseRecord("Line " + std::to_string(record.Line));
    }
    return imported.Take();
}

void tKRLExchange::ReplaceCodes(const tEntries& entries) {
    // The list is refilled once, when every entry is stored, not after each one.
    TStrings* const list = Codes->ListBox;
    Codes->ListBox = nullptr;
    try {
        Codes->ClearCodes();
        for (const tKRLImportEntry& entry : entries) {
            Codes->CodeID = -1;
            Codes->CodeName = entry.Name;
            // Split at line breaks only: the store continues a long line itself.
            Codes->CodeText.SetTextWhole(entry.Text);
            Codes->WriteCode(-1);
        }
    } catch (...) {
        Codes->ListBox = list;
        Codes->FillList();
        throw;
    }
    Codes->ListBox = list;
    Codes->FillList();
}

} // namespace kr
