/*
 * Reads and writes the records of a dBase table file on top of tDBStream. Opening reads the fixed
 * header, then the field descriptors, which pass through AddField so that field offsets are
 * rebuilt as for a new table; the header can also attach a memo file and an index directory. Each
 * record on disk is one flag byte followed by DataLength field bytes, and RecordBuffer holds the
 * current record's field bytes only. GotoRecord fills that buffer, GetFieldValue and SetFieldValue
 * decode and encode fields within it, Post writes it back, and Append adds a record. Validate and
 * ReadMemoText are strict checks that throw EDBaseFormatError instead of returning empty values.
 */
#include "DBaseStream.h"

#include "DBaseDBTStream.h"
#include "DBaseMDXStream.h"
#include "engine/dbformat/DBaseFieldText.h"
#include "engine/dbformat/DBaseMemoFormat.h"
#include "engine/dbformat/DBaseTableFormat.h"
#include "platform/core/BoundedString.h"
#include "platform/core/Codepage.h"
#include "platform/core/FileUtils.h"
#include "platform/core/Text.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace kr {

namespace {

// Formats the byte as 0x followed by two uppercase hex digits, for example 3 gives "0x03"; eight
// bytes hold those four characters and the terminator.
std::string VersionText(std::uint8_t version) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", version);
    return buf;
}

// Every layout and memo check below ends here, so callers see a single exception type carrying the
// reason text.
[[noreturn]] void Refuse(const std::string& reason) { throw EDBaseFormatError(reason); }

// Field bytes for a message: control bytes as \xNN, so that a zero byte does not end it.
std::string Visible(const std::string& raw) {
    std::string out;
    for (const char c : raw) {
        // The comparison is on the unsigned byte, so bytes above 127 pass through unchanged; a
        // zero byte becomes the four characters \x00.
        if (static_cast<unsigned char>(c) >= 32) {
            out += c;
            continue;
        }
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));
        out += buf;
    }
    return out;
}

} // namespace

tDBaseStream::tDBaseStream(const std::string& FileName, bool ReadOnly, TDBStatusEvent OnStatus) {
    Create(FileName, ReadOnly, std::move(OnStatus));
}

// Flush writes to files and may throw, and an exception escaping a destructor would terminate the
// program.
tDBaseStream::~tDBaseStream() {
    try {
        Flush();
    } catch (const std::exception&) {
        // Nobody is left to tell; a writer that needs to know flushes itself.
    }
}

void tDBaseStream::Flush() {
    // The flag is cleared only after the header is written, so a failed write leaves it set for
    // the next Flush.
    if (HeaderOutdated && FileStream) {
        WriteHeader();
        HeaderOutdated = false;
    }
    if (Memo) Memo->Flush();
    tDBStream::Flush();
}

// Each record takes its field bytes plus one flag byte; with DataStart 97, DataLength 20 and RecNo
// 2 the offset is 97 + 2 * 21 = 139, computed in 64 bits so large counts cannot overflow.
std::int64_t tDBaseStream::RecordOffset() const {
    return static_cast<std::int64_t>(DataStart) + static_cast<std::int64_t>(RecNo) * (DataLength + 1);
}

void tDBaseStream::AfterCreate() {
    tDBStream::AfterCreate();
    // Every created table is level 1, and DataLength stays 0 until WriteFieldDefs sums the widths.
    DBaseLevel = 1;
    DataLength = 0;
    WriteHeader();
}

void tDBaseStream::AfterOpen() {
    tDBStream::AfterOpen();
    // The header must come first, because reading the descriptors needs HeaderLength; clearing
    // HeaderPending afterwards lets those descriptors through AddField and then closes it to any
    // further fields.
    ReadHeader();
    ReadFieldDefs();
    HeaderPending = false;
}

std::int32_t tDBaseStream::AddField(const std::string& Name, std::int32_t FieldType, std::int32_t Width,
                                    std::int32_t Decimals) {
    // Once the header is no longer pending the field list is fixed, for opened and created tables
    // alike.
    if (!HeaderPending) return -1;
    // A descriptor holds the width in one byte; the offsets must agree with it.
    const std::int32_t width = std::clamp(DBaseFieldWidth(FieldType, Width), 0, 255);
    const std::int32_t index = tDBStream::AddField(Bounded(Name, kDBaseFieldNameLength), FieldType, width, Decimals);
    if (index < 0) return -1;
    const auto i = static_cast<std::size_t>(index);
    // Offsets are positions in RecordBuffer, after the flag byte, and accumulate; widths 10, 8 and
    // 1 give offsets 0, 10 and 18.
    FieldOffset[i] = index == 0 ? 0 : FieldOffset[i - 1] + Fields[i - 1]->Width;
    // One memo file serves every M field of a new table.
    if (FieldType == dftMemo && Status != dbsReadFieldDefs && !Memo) {
        // A leftover .DBT of the same name is deleted, so the new memo file starts empty. While an
        // opened table's descriptors are read, no memo file is made here; ReadHeader has already
        // opened the table's own.
        const std::string memoName = ChangeFileExtKeepCase(FileName, ".DBT");
        if (FileExists(memoName)) DeleteFile(memoName);
        Memo = std::make_unique<tDBaseDBTStream>(this, memoName);
    }
    return index;
}

void tDBaseStream::WriteHeader() {
    WriteDBaseTableHeader(File(), DBaseLevel, RecordCount, HeaderLength, DataLength);
    // The field descriptors start right after the fixed header.
    FieldDefsPos = kDBaseHeaderSize;
}

void tDBaseStream::WriteFieldDefs() {
    TFileStream& f = File();
    f.SetPosition(FieldDefsPos);
    // DataLength is recomputed as the sum of the widths written, which AddField has already
    // limited to one byte each.
    DataLength = 0;
    for (std::int32_t i = 0; i < FieldCount; ++i) {
        const tDBHeaderField& field = *Fields[static_cast<std::size_t>(i)];
        TDBaseFieldDescriptor d;
        d.name = field.Name;
        d.letter = DBaseFieldLetter(field.FieldType);
        d.width = static_cast<std::uint8_t>(field.Width);
        d.decimals = static_cast<std::uint8_t>(field.Decimals);
        std::uint8_t buf[kDBaseDescriptorSize];
        EncodeDBaseFieldDescriptor(d, buf);
        f.WriteBuffer(buf, sizeof buf);
        DataLength = static_cast<std::uint16_t>(DataLength + d.width);
    }
    const std::uint8_t terminator = kDBaseTerminator;
    f.WriteBuffer(&terminator, 1);
    // The first record starts right after the terminator, at FieldDefsPos + FieldCount *
    // kDBaseDescriptorSize + 1.
    HeaderLength = DataStart = static_cast<std::uint32_t>(f.Position());
    // Blanks are the empty form of every field; a buffer that is already sized keeps its contents.
    if (RecordBuffer.empty()) RecordBuffer.assign(DataLength, ' ');
}

void tDBaseStream::ReadHeader() {
    SetStatus(dbsReadHeader);
    const TDBaseOpenedHeader o = ReadDBaseTableHeader(File(), FileName);
    // The stored record length includes the flag byte, so a length of 21 gives 20 bytes of fields.
    DataLength = static_cast<std::uint16_t>(o.header.recordLength - 1);
    DBaseLevel = o.level;
    Version = o.header.version;
    HeaderLength = o.header.headerLength;
    RecordCount = o.header.recordCount;
    FieldDefsPos = kDBaseHeaderSize;
    RecordBuffer.assign(DataLength, ' ');
    if (!o.memoFile.empty()) Memo = std::make_unique<tDBaseDBTStream>(this, o.memoFile);
    // Any index directory from an earlier read is dropped, and a new one is made only when the
    // header names one.
    Mdx.reset();
    if (!o.indexFile.empty()) Mdx = std::make_unique<tDBaseMDXStream>(this, o.indexFile);
    SetStatus(dbsDone);
}

void tDBaseStream::ReadFieldDefs() {
    // This status keeps AddField from creating a memo file while it rebuilds the offsets of
    // existing fields.
    SetStatus(dbsReadFieldDefs);
    for (const TDBaseFieldDescriptor& d : ReadDBaseFieldDescriptors(File(), HeaderLength, DataStart))
        AddField(d.name, d.type, d.width, d.decimals);
    SetStatus(dbsDone);
}

void tDBaseStream::Append() {
    WriteHeaderOnce();
    TFileStream& f = File();
    ++RecordCount;
    // The new record is the last one, so RecNo is the count minus one.
    RecNo = RecordCount - 1;
    f.SetPosition(RecordOffset());
    // The live flag and the blank fields in one write.
    std::fill(RecordBuffer.begin(), RecordBuffer.end(), ' ');
    std::vector<std::uint8_t> record(RecordBuffer.size() + 1, kDBaseRecordLive);
    f.WriteBuffer(record.data(), record.size());
    // A new file gets the header's record count once, at Flush.
    if (WriteBehind) HeaderOutdated = true;
    else WriteHeader();
    // The new record is the current one, live and blank, as reading it back gives it.
    Deleted = false;
}

void tDBaseStream::Post() {
    BeforePost();
    TFileStream& f = File();
    // Only the field bytes are written, one past the record start, so the flag byte and a record's
    // deleted state stay as they are.
    f.SetPosition(RecordOffset() + 1);
    f.WriteBuffer(RecordBuffer.data(), RecordBuffer.size());
}

void tDBaseStream::GotoRecord(std::uint32_t n) {
    // A number past the last record is ignored, leaving RecNo and the buffer unchanged.
    if (n >= RecordCount) return;
    TFileStream& f = File();
    RecNo = n;
    f.SetPosition(RecordOffset());
    // Flag and fields in one read.
    std::vector<std::uint8_t> record(RecordBuffer.size() + 1);
    f.ReadBuffer(record.data(), record.size());
    Deleted = record[0] == kDBaseRecordDeleted;
    // The flag byte is left out, so the buffer keeps holding only field bytes.
    std::copy(record.begin() + 1, record.end(), RecordBuffer.begin());
}

std::string tDBaseStream::DecodeText(const std::string& raw) const {
    // The text is treated as UTF-8, converted to Windows-1252 and bounded, then converted to the
    // program's codepage with trailing blanks removed; it is used only when TextDecode is 1.
    const std::string ansi = Bounded(ConvertCodepage(raw, "UTF-8", "WINDOWS-1252"));
    return TrimRight(ConvertCodepage(ansi, "WINDOWS-1252", kProgramCodepage));
}

Variant tDBaseStream::GetFieldValue(std::int32_t Index) {
    // Reset first, so IsNull describes only this call.
    IsNull = false;
    if (Index < 0 || Index >= FieldCount) return Variant();
    const auto i = static_cast<std::size_t>(Index);
    const tDBHeaderField& field = *Fields[i];
    const std::string raw = DBaseFieldRaw(RecordBuffer, static_cast<std::size_t>(FieldOffset[i]),
                                          static_cast<std::size_t>(field.Width));
    switch (field.FieldType) {
    case dftText: {
        const std::string text = TrimRight(raw);
        return Variant::FromString(TextDecode == 1 ? DecodeText(text) : text);
    }
    case dftNumber: {
        const std::string t = Trim(raw);
        if (t.empty()) {
            IsNull = true;
            return Variant::FromInt32(0);
        }
        // Without decimals the text becomes a 32-bit integer; otherwise it becomes an 80-bit real.
        if (field.Decimals == 0) return Variant::FromInt32(DBaseInt32FromText(t));
        return Variant::FromReal80(DBaseRealFromText(t));
    }
    case dftLogical:
        // Logical fields are decoded from the untrimmed bytes.
        return Variant::FromBool(DBaseLogicalFromText(raw));
    case dftDate: {
        const std::string t = Trim(raw);
        if (t.empty()) {
            IsNull = true;
            return Variant::FromReal80(0.0L);
        }
        return Variant::FromReal80(DBaseDateFromText(t));
    }
    case dftMemo: {
        const std::string t = Trim(raw);
        if (t.empty()) {
            IsNull = true;
            return Variant::FromString(std::string());
        }
        // A filled memo field in a table without a memo file gives this placeholder text, and a
        // block number of zero or less gives a single colon character.
        if (!Memo) return Variant::FromString("memo n/a");
        const std::int32_t block = DBaseInt32FromText(t);
        if (block <= 0) return Variant::FromChar(':');
        return Variant::FromString(Memo->ReadMemo(static_cast<std::uint32_t>(block)));
    }
    default:
        return Variant();
    }
}

void tDBaseStream::SetFieldValue(std::int32_t Index, const Variant& Value) {
    if (Index < 0 || Index >= FieldCount) return;
    const auto i = static_cast<std::size_t>(Index);
    const tDBHeaderField& field = *Fields[i];
    const auto width = static_cast<std::size_t>(field.Width);
    std::string s;
    switch (field.FieldType) {
    case dftText:
        // A value of the wrong kind leaves the field's bytes unchanged; text is padded on the
        // right, and numbers on the left.
        if (Value.GetKind() != Variant::Kind::String) return;
        s = DBasePadRight(Bounded(Value.ToString()), width);
        break;
    case dftNumber:
        // Only values that report IsUnsigned are written to a number field.
        if (!Value.IsUnsigned()) return;
        s = DBasePadLeft(Value.ToString(), width);
        break;
    case dftLogical:
        if (Value.GetKind() != Variant::Kind::Boolean) return;
        s.assign(1, Value.ToBool() ? 'T' : 'F');
        break;
    case dftDate:
        if (Value.GetKind() != Variant::Kind::Real80) return;
        s = DBaseDateText(static_cast<TDateTime>(Value.ToReal()));
        break;
    case dftMemo:
        // An opened table without a memo file has nowhere to keep the text.
        if (!Memo) return;
        // WriteMemo's result goes into the field as decimal digits padded on the left to ten
        // characters; 42 becomes eight blanks followed by 42.
        s = DBasePadLeft(IntToStr(Memo->WriteMemo(Value.ToString())), 10);
        break;
    default:
        return;
    }
    PutDBaseFieldRaw(RecordBuffer, static_cast<std::size_t>(FieldOffset[i]), width, s);
}

std::int32_t tDBaseStream::AddIndex(const std::string& Name, std::int32_t KeyType) {
    if (IndexCount >= static_cast<std::int32_t>(kMaxIndexes)) return -1;
    Indexes[static_cast<std::size_t>(IndexCount)] = std::make_unique<tDBaseIndexStream>(Name, KeyType);
    // The slot is returned before the count is raised, so the first tag gets 0.
    return IndexCount++;
}

void tDBaseStream::Validate() {
    TFileStream& f = File();
    // The descriptor size follows from the version byte, and only one size is read.
    const std::size_t descriptorSize = DBaseDescriptorSizeOf(Version);
    if (descriptorSize != kDBaseDescriptorSize)
        Refuse("The table's version " + VersionText(Version) + " has field descriptors of " +
               std::to_string(descriptorSize) + " bytes; this program reads those of " +
               std::to_string(kDBaseDescriptorSize) + " bytes.");
    // The terminator must follow the descriptors read, and the first record the
    // terminator: a record read from anywhere else would come out shifted.
    const std::int64_t end = static_cast<std::int64_t>(kDBaseHeaderSize + kDBaseDescriptorSize * FieldCount);
    const std::string descriptors = std::to_string(FieldCount) + " field descriptors";
    std::uint8_t behind[2] = {};
    f.SetPosition(end);
    // Two bytes are read: the terminator and the byte after it, which may be padding; at the end
    // of the file only one may arrive.
    const std::size_t got = f.Read(behind, sizeof behind);
    if (got < 1 || behind[0] != kDBaseTerminator)
        Refuse("The table's header has no terminator 0x0D behind its " + descriptors + ", at byte " +
               std::to_string(end) + ".");
    // Padding counts only when the header length covers exactly one extra byte, that byte was
    // read, and it equals kDBaseHeaderPad.
    const bool padded = HeaderLength == end + 2 && got == 2 && behind[1] == kDBaseHeaderPad;
    if (HeaderLength != end + 1 && !padded)
        Refuse("The table's header length is " + std::to_string(HeaderLength) + ", but its " + descriptors +
               " and their terminator take " + std::to_string(end + 1) + " bytes.");
    std::uint32_t widths = 0;
    for (std::int32_t i = 0; i < FieldCount; ++i)
        widths += static_cast<std::uint32_t>(Fields[static_cast<std::size_t>(i)]->Width);
    if (widths != DataLength)
        Refuse("The table's record length " + std::to_string((DataLength + 1) & 0xFFFF) +
               " does not match its fields, which need " + std::to_string(widths + 1) + " bytes.");
    const std::int64_t recordSize = static_cast<std::int64_t>(DataLength) + 1;
    // With DataStart 97, ten records of 21 bytes and a file size of 250, the need is 307 and the
    // message says the file ends inside record (250 - 97) / 21 + 1 = 8.
    const std::int64_t need = static_cast<std::int64_t>(DataStart) + static_cast<std::int64_t>(RecordCount) * recordSize;
    if (f.Size() < need)
        Refuse("The table file is shorter than its " + std::to_string(RecordCount) + " records: it ends inside record " +
               std::to_string((f.Size() - DataStart) / recordSize + 1) + ".");
    // The block size is checked only for level 1 memo files.
    if (Memo && DBaseLevel == 1 && Memo->BlockSize < kMemoBlockHeaderSize)
        Refuse("The memo file's block size " + std::to_string(Memo->BlockSize) +
               " cannot hold a memo block header.");
}

// With kMemoNoLimit the text is never cut off, so the optional is dereferenced directly.
std::string tDBaseStream::ReadMemoText(std::int32_t Index) { return *ReadMemoText(Index, kMemoNoLimit); }

std::optional<std::string> tDBaseStream::ReadMemoText(std::int32_t Index, std::size_t MaxLength) {
    // An index that names no field gives the empty text rather than an error.
    if (Index < 0 || Index >= FieldCount) return std::string();
    const auto i = static_cast<std::size_t>(Index);
    const std::string raw =
        DBaseFieldRaw(RecordBuffer, static_cast<std::size_t>(FieldOffset[i]), static_cast<std::size_t>(Fields[i]->Width));
    const std::string where = "Record " + std::to_string(RecNo + 1) + ", field " + Fields[i]->Name + ": ";
    const std::optional<std::uint64_t> block = DBaseBlockNumberFromText(raw);
    if (!block)
        Refuse(where + "the memo field holds '" + Visible(raw) + "', not a block number of digits between blanks.");
    if (*block == 0) return std::string();
    if (!Memo) {
        // The two memo versions name the .DBT file expected beside the table; any other version is
        // refused as a kind of memo file that is not read.
        if (Version == kDBaseVersion3Memo || Version == kDBaseVersion4Memo)
            Refuse("The memo file of the table is missing: " +
                   ExtractFileName(ChangeFileExtKeepCase(FileName, ".DBT")) + ".");
        Refuse("The table (version " + VersionText(Version) +
               ") keeps its memo texts in a kind of memo file this program does not read.");
    }
    // A block number beyond 32 bits is refused before the cast, so it cannot wrap around to a
    // small block.
    if (*block > std::numeric_limits<std::uint32_t>::max())
        Refuse(where + "memo block " + std::to_string(*block) + " lies beyond the end of the memo file.");
    // An empty string from BlockProblem means the block can be read.
    const std::string problem = Memo->BlockProblem(static_cast<std::uint32_t>(*block));
    if (!problem.empty()) Refuse(where + problem + ".");
    // MaxLength is passed on, so a text longer than it gives nullopt after at most that much is
    // read.
    return Memo->ReadMemoUpTo(static_cast<std::uint32_t>(*block), MaxLength);
}

} // namespace kr
