/*
 * Builds the record-stream base that each format derives from. Create, called from a format's
 * constructor, either opens an existing table with read-ahead and runs AfterOpen, or creates a new
 * file with a write buffer and WriteBehind set and runs AfterCreate. The hooks the base does not
 * implement go to AbstractError. WriteHeaderOnce writes the header and field definitions before
 * the first record. Every status change reaches the OnStatus callback.
 */
#include "DBStream.h"

#include "platform/core/BoundedString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/RuntimeError.h"
#include "platform/core/Text.h"

namespace kr {

tDBHeaderField::tDBHeaderField(const std::string& Name, std::int32_t FieldType, std::int32_t Width,
                               std::int32_t Decimals)
    : Name(UpperCaseAscii(Bounded(Name))), FieldType(FieldType), Width(Width), Decimals(Decimals) {}

void tDBStream::Create(const std::string& FileName, bool ReadOnly, TDBStatusEvent OnStatus) {
    HeaderPending = true;
    this->FileName = FileName;
    this->ReadOnly = ReadOnly;
    this->OnStatus = std::move(OnStatus);
    FieldCount = 0;
    RecordCount = 0;
    BaseName = DBStreamBaseName(this->FileName);
    FileStream = OpenExistingDBaseTable(this->FileName, ReadOnly);
    if (FileStream) {
        // Records are mostly read one after the other.
        FileStream->SetReadBuffer(kReadAheadSize);
        AfterOpen();
    } else if (ReadOnly) {
        SetStatus(dbsNoFile);
    } else {
        FileStream = std::make_unique<TFileStream>(this->FileName, fmCreate);
        // A new file is written front to back: one write per 256 KiB, not per field.
        FileStream->SetWriteBuffer(kWriteBufferSize);
        WriteBehind = true;
        AfterCreate();
    }
    SetStatus(dbsReady);
}

tDBStream::~tDBStream() = default;

void tDBStream::WriteHeader() { AbstractError(); }
void tDBStream::ReadHeader() { AbstractError(); }
void tDBStream::WriteFieldDefs() { AbstractError(); }
void tDBStream::ReadFieldDefs() { AbstractError(); }
Variant tDBStream::GetFieldValue(std::int32_t) { AbstractError(); }
void tDBStream::SetFieldValue(std::int32_t, const Variant&) { AbstractError(); }

std::int32_t tDBStream::AddField(const std::string& Name, std::int32_t FieldType, std::int32_t Width,
                                 std::int32_t Decimals) {
    // With 128 fields already added, this returns -1 and Fields is left unchanged.
    if (FieldCount >= static_cast<std::int32_t>(kMaxFields)) return -1;
    Fields[static_cast<std::size_t>(FieldCount)] = std::make_unique<tDBHeaderField>(Name, FieldType, Width, Decimals);
    // Returns the index before counting the field, so the first field gets 0.
    return FieldCount++;
}

void tDBStream::WriteHeaderOnce() {
    if (!HeaderPending) return;
    WriteHeader();
    WriteFieldDefs();
    // The flag is cleared only after both writes return, so a write that throws leaves the header
    // pending for the next call.
    HeaderPending = false;
}

void tDBStream::Flush() {
    if (FileStream) FileStream->Flush();
}

TFileStream& tDBStream::File() {
    if (!FileStream) throw EStreamError("No file is open: " + FileName);
    return *FileStream;
}

void tDBStream::SetStatus(std::int32_t Code) {
    Status = Code;
    // Status is set before the callback runs, so the callback can read the new code from Sender.
    if (OnStatus) OnStatus(*this);
}

} // namespace kr
