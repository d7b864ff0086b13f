#include "KRLExchange.h"

#include "CSVReader.h"
#include "codes/uKRLDatabase.h"
#include "exchange/CSVStream.h"
#include "exchange/DBaseStream.h"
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
        codes.ReadCode(row);
        if (codes.CodeID == -1) continue;  // a deleted row slot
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
const char kMissingOrEmpty[] = "The file does not exist or is empty.";

} // namespace

TDBStatusEvent tKRLExchange::StatusEvent() {
    return [this](tDBStream& Sender) { StreamStatus(Sender); };
}

void tKRLExchange::StreamStatus(tDBStream&) {}

void tKRLExchange::ExportCodes(std::int32_t FileType) {
    try {
        if (!Codes || Codes->GetFileName().empty()) throw EExchangeError(kNoDatabase);
        // The memo file would replace the table it belongs to.
        if (FileType != kxtCSV && ChangeFileExt(FileName, ".DBT") == FileName)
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
    tDBaseStream stream(FileName, true, StatusEvent());
    if (!stream.FileStream) throw EExchangeError(kMissingOrEmpty);
    // The fields are taken by position, whatever their names.
    if (stream.FieldCount < kExportFieldCount)
        throw EExchangeError("The table has " + std::to_string(stream.FieldCount) + " fields; at least " +
                             std::to_string(kExportFieldCount) + " are needed.");
    // Without its memo file a memo field reads as a placeholder, not the entry's text.
    const bool memoMissing = stream.Fields[kFieldDaten]->FieldType == dftMemo && !stream.Memo;
    tEntries entries;
    for (std::uint32_t i = 0; i < stream.RecordCount; ++i) {
        stream.GotoRecord(i);
        tKRLImportEntry entry;
        entry.Name = Bounded(stream.GetFieldValue(kFieldKey).ToString());
        entry.Text = stream.GetFieldValue(kFieldDaten).ToString();
        if (memoMissing && !stream.IsNull) throw EExchangeError("The memo file of the table is missing.");
        entries.push_back(std::move(entry));
    }
    return entries;
}

tKRLExchange::tEntries tKRLExchange::ImportCSV() {
    if (FileSizeByName(FileName) <= 0) throw EExchangeError(kMissingOrEmpty);
    std::vector<tCSVRecord> records;
    try {
        records = SplitCSVRecords(ReadWholeFile(FileName), ';');
    } catch (const ECSVFormatError& e) {
        throw EExchangeError(std::string("The file is no CSV text: ") + e.what() + ".");
    }
    if (records.empty()) throw EExchangeError(kMissingOrEmpty);
    tEntries entries;
    // The first record is the header line of the field names.
    for (std::size_t i = 1; i < records.size(); ++i) {
        const tCSVRecord& record = records[i];
        if (record.Fields.size() < static_cast<std::size_t>(kExportFieldCount))
            throw EExchangeError("Line " + std::to_string(record.Line) + " has " +
                                 std::to_string(record.Fields.size()) + " fields; at least " +
                                 std::to_string(kExportFieldCount) + " are needed.");
        entries.push_back({Bounded(record.Fields[kFieldKey]), record.Fields[kFieldDaten]});
    }
    return entries;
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
            Codes->CodeText.SetText(entry.Text);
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
