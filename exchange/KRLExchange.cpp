#include "KRLExchange.h"

#include "CSVReader.h"
#include "codes/uKRLDatabase.h"
#include "exchange/CSVStream.h"
#include "exchange/DBaseStream.h"
#include "engine/dbformat/DBaseTableFormat.h"
#include "platform/core/BoundedString.h"
#include "platform/core/FileUtils.h"
#include "platform/core/Streams.h"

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

std::string ReadWholeFile(const std::string& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    file.ReadBuffer(text.data(), text.size());
    return text;
}

const char kNoDatabase[] = "No database is open.";
const char kMissing[] = "The file does not exist.";
const char kNoEntries[] = "The file holds no entries.";

// Every stored line is a row of the database, which is held in memory whole; an
// import that would store more text than this is refused before anything changes.
constexpr std::size_t kMaxImportText = std::size_t{16} << 20;

// A missing or empty file has nothing to import.
void RequireContent(const std::string& fileName) {
    if (!FileExists(fileName)) throw EExchangeError(kMissing);
    if (FileSizeByName(fileName) <= 0) throw EExchangeError(kNoEntries);
}

// The table that an export of an empty database leaves: its 32-byte header alone,
// without records or field descriptors.
void RefuseEmptyTable(const std::string& fileName) {
    if (FileSizeByName(fileName) < static_cast<std::int64_t>(kDBaseHeaderSize)) return;
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    std::uint8_t buf[kDBaseHeaderSize];
    file.ReadBuffer(buf, sizeof buf);
    const TDBaseTableHeader h = DecodeDBaseTableHeader(buf);
    if (h.recordCount == 0 && (h.headerLength <= kDBaseHeaderSize || file.Size() < h.headerLength))
        throw EExchangeError("The table holds no entries.");
}

// A field as the import takes it: a memo's text checked against its memo file.
std::string FieldText(tDBaseStream& stream, std::int32_t index) {
    if (stream.Fields[static_cast<std::size_t>(index)]->FieldType == dftMemo) return stream.ReadMemoText(index);
    return stream.GetFieldValue(index).ToString();
}

// Collects the entries read, refusing more text than an import may store.
class tImported {
public:
    void Add(std::string name, std::string text) {
        total_ += text.size();
        if (total_ > kMaxImportText)
            throw EExchangeError("The texts of the file come to more than " + std::to_string(kMaxImportText >> 20) +
                                 " MB, more than the entries of a codes database can usefully hold.");
        entries_.push_back({Bounded(name), std::move(text)});
    }
    tKRLExchange::tEntries Take() { return std::move(entries_); }

private:
    tKRLExchange::tEntries entries_;
    std::size_t total_ = 0;
};

} // namespace

TDBStatusEvent tKRLExchange::StatusEvent() {
    return [this](tDBStream& Sender) { StreamStatus(Sender); };
}

void tKRLExchange::StreamStatus(tDBStream&) {}

void tKRLExchange::ExportCodes(std::int32_t FileType) {
    try {
        if (!Codes || Codes->GetFileName().empty()) throw EExchangeError(kNoDatabase);
        // The memo file would replace the table it belongs to.
        if (FileType != kxtCSV && ChangeFileExtKeepCase(FileName, ".DBT") == FileName)
            throw EExchangeError("A dBase table cannot have the extension of its memo file.");
        // A file left in place would be opened and overwritten only partly.
        if (FileExists(FileName)) {
            DeleteFile(FileName);
            if (FileExists(FileName)) throw EExchangeError("The existing file cannot be deleted.");
        }
        if (FileType == kxtCSV)
            ExportCSV();
        else
            ExportDBase();
    } catch (const std::exception& e) {
        throw EExchangeError("The entries could not be exported to " + FileName + ":\n" + e.what());
    }
}

void tKRLExchange::ImportCodes(std::int32_t FileType) {
    tEntries entries;
    try {
        if (!Codes || Codes->GetFileName().empty()) throw EExchangeError(kNoDatabase);
        entries = FileType == kxtCSV ? ImportCSV() : ImportDBase();
    } catch (const std::exception& e) {
        throw EExchangeError("The entries could not be imported from " + FileName + ":\n" + e.what() +
                             "\nNo entry has been changed.");
    }
    ReplaceCodes(entries);
}

void tKRLExchange::ExportDBase() {
    tDBaseStream stream(FileName, false, StatusEvent());
    AddExportFields(stream);
    ForEachCode(*Codes, [&] {
        stream.Append();
        SetExportValues(stream, *Codes);
        stream.Post();
    });
    // Only bytes that reached the file count as exported.
    stream.Flush();
}

void tKRLExchange::ExportCSV() {
    tCSVStream stream(FileName, false, StatusEvent());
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
    RefuseEmptyTable(FileName);
    tDBaseStream stream(FileName, true, StatusEvent());
    if (!stream.FileStream) throw EExchangeError(FileExists(FileName) ? kNoEntries : kMissing);
    // What the stream would read as empty or garbled fields is refused instead.
    stream.Validate();
    // The fields are taken by position, whatever their names.
    if (stream.FieldCount < kExportFieldCount)
        throw EExchangeError("The table has " + std::to_string(stream.FieldCount) + " fields; at least " +
                             std::to_string(kExportFieldCount) + " are needed.");
    tImported imported;
    for (std::uint32_t i = 0; i < stream.RecordCount; ++i) {
        stream.GotoRecord(i);
        std::string name = FieldText(stream, kFieldKey);
        imported.Add(std::move(name), FieldText(stream, kFieldDaten));
    }
    return imported.Take();
}

tKRLExchange::tEntries tKRLExchange::ImportCSV() {
    RequireContent(FileName);
    std::vector<tCSVRecord> records;
    try {
        records = SplitCSVRecords(ReadWholeFile(FileName), ';');
    } catch (const ECSVFormatError& e) {
        throw EExchangeError(std::string("The file is no CSV text: ") + e.what() + ".");
    }
    if (records.empty()) throw EExchangeError(kNoEntries);
    tImported imported;
    // The first record is the header line of the field names.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const tCSVRecord& record = records[i];
        if (record.Fields.size() < static_cast<std::size_t>(kExportFieldCount))
            throw EExchangeError("Line " + std::to_string(record.Line) + " has " +
                                 std::to_string(record.Fields.size()) + " fields; at least " +
                                 std::to_string(kExportFieldCount) + " are needed.");
        imported.Add(record.Fields[kFieldKey], record.Fields[kFieldDaten]);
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
