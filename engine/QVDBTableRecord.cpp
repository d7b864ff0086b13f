/*
 * Serves a record table's current row. Load copies one slot from the row store into Data, taking
 * the timestamp and the Prev and Next links from the slot header. Write builds a fresh slot header
 * and copies a caller's buffer behind it. Deleted rows are chained through Prev and Next into a
 * free list headed by the table's FreeHead, while a live row has both links at -1. When the table
 * has special columns, SC fields are unscrambled on load and scrambled on write with a key built
 * from the table's seed, the column's place and the database key, and LA fields take the next
 * counter value on a new row.
 */
#include "engine/QVDBTableRecord.h"

#include "engine/QVDB.h"
#include "engine/QVDBFileFormat.h"
#include "engine/QVDBTable.h"
#include "engine/QVDBTableHeader.h"
#include "platform/core/BoundedString.h"
#include "platform/core/DateTime.h"
#include "platform/core/Extended80.h"
#include "platform/core/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace kr {

tcQVDBTableRecord::tcQVDBTableRecord(tcQVDBTableAbstract* table, tQVDBRowStore* rows)
    : DB(table->DB), Table(table), Stream(rows), Header(table->Header.get()) {}

tcQVDBTableRecord::~tcQVDBTableRecord() = default;

void tcQVDBTableRecord::TakeBuffer() const {
    // A negative RecordSize gives an empty buffer. The buffer is reset to zeros only when its size
    // differs, so its contents survive from one call to the next.
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(Header->RecordSize, 0));
    if (Data.size() != size) Data.assign(size, 0);
}

namespace {

// The bytes of a scrambled column's field, when the whole field lies in the row.
std::uint8_t* ScrambledField(std::uint8_t* row, const tcQVDBTableColumn& col, std::int32_t recordSize) {
    // Example: Offset 10 and an ST column of size 5 take 6 bytes, so recordSize must be at least
    // 16.
    if (col.Offset < 0 || col.Offset + col.FieldBytes() > static_cast<std::uint64_t>(recordSize)) return nullptr;
    return row + col.Offset;
}

} // namespace

std::int32_t tcQVDBTableRecord::SeekRow(std::int32_t row) {
    // Example: RecordSize 10 gives SlotSize 34, so row 3 starts at byte 102; a row past Count maps
    // to the store's size.
    const std::int64_t pos = row > Stream->Count()
                                 ? Stream->Size()
                                 : static_cast<std::int64_t>(row) * Header->SlotSize;
    return static_cast<std::int32_t>(pos);
}

void tcQVDBTableRecord::Load(std::int32_t row) {
    TakeBuffer();
    Row = row;
    // A row with no slot loads as a blank live row stamped with the current time, yet Row keeps
    // the number asked for.
    if (row < 0 || row >= Stream->Count()) {
        std::fill(Data.begin(), Data.end(), 0);
        Prev = Next = -1;
        Timestamp = Now();
        return;
    }
    const std::uint8_t* slot = Stream->Slot(row);
    Timestamp = DecodeExtended80(slot + qvdb::kSlotTimestamp);
    Prev = GetLE32s(slot + qvdb::kSlotPrev);
    Next = GetLE32s(slot + qvdb::kSlotNext);
    // The links just read decide; a deleted row blanks its data but keeps those links for
    // SetDeleted.
    if (IsDeleted()) {
        std::fill(Data.begin(), Data.end(), 0);
        return;
    }
    // Copied as stored, so SC fields are still scrambled at this point.
    if (!Data.empty()) std::memcpy(Data.data(), slot + qvdb::kSlotHeaderSize, Data.size());
    if (!Table->HasSpecialColumns) return;
    for (std::int32_t i = 0; i < Header->Count; ++i) {
        const tcQVDBTableColumn& col = *Header->Columns[static_cast<std::size_t>(i)];
        if (col.ColumnType != qtSC) continue;
        std::uint8_t* field = ScrambledField(Data.data(), col, Header->RecordSize);
        if (!field) continue;
        tShortStringBytes scrambled{};
        std::memcpy(scrambled.data(), field, std::min<std::size_t>(col.FieldBytes(), scrambled.size()));
        // The key depends on the column's place i, so reordering columns changes how SC fields
        // decode.
        const std::string plain = DecodeString(scrambled, ScrambleColumnKey(Table->ScrambleSeed, i));
        // The plain text goes back into the field cut to the column's size, so Data holds SC
        // fields in plain text.
        WriteBoundedString(field, col.GetSize(), plain);
    }
}

void tcQVDBTableRecord::Write(bool isNew, const std::uint8_t* buffer) {
    // A negative row has no slot; nothing to write.
    if (Row < 0) return;
    TakeBuffer();
    // A row at or past the end is written as a new slot after the last.
    std::uint8_t* slot = Row < Stream->Count() ? Stream->Slot(Row) : Stream->Add();
    std::uint8_t slotHeader[qvdb::kSlotHeaderSize] = {};
    // The slot is stamped with the current time, not with Timestamp.
    EncodeExtended80(Now(), slotHeader + qvdb::kSlotTimestamp);
    PutLE32(slotHeader + qvdb::kSlotPrev, static_cast<std::uint32_t>(Prev));
    PutLE32(slotHeader + qvdb::kSlotNext, static_cast<std::uint32_t>(Next));
    std::memcpy(slot, slotHeader, sizeof slotHeader);
    // Copies from buffer, which must hold RecordSize bytes; Data only gives the length and is left
    // unchanged.
    if (!Data.empty()) std::memcpy(slot + qvdb::kSlotHeaderSize, buffer, Data.size());

    // Scrambling works on the stored slot after the plain copy, so the caller's buffer stays
    // plain.
    if (Table->HasSpecialColumns) {
        std::uint8_t* stored = slot + qvdb::kSlotHeaderSize;
        for (std::int32_t i = 0; i < Header->Count; ++i) {
            tcQVDBTableColumn& col = *Header->Columns[static_cast<std::size_t>(i)];
            std::uint8_t* field = ScrambledField(stored, col, Header->RecordSize);
            if (!field) continue;
            if (col.ColumnType == qtLA && isNew) {
                // The counter rises before it is stored, so from 0 the first new row gets 1;
                // rewrites of existing rows keep the caller's value.
                ++col.Counter;
                PutLE32(field, col.Counter);
            } else if (col.ColumnType == qtSC) {
                // The plain text is read for at most 255 characters.
                const std::string plain = ReadBoundedString(field, std::min<std::uint32_t>(col.GetSize(), 255));
                const tShortStringBytes scrambled = EncodeString(plain, ScrambleColumnKey(Table->ScrambleSeed, i));
                const std::size_t n = std::min<std::size_t>(col.FieldBytes(), scrambled.size());
                std::memcpy(field, scrambled.data(), n);
            }
        }
    }

    DB->Modified = true;
    Notify(tRowChange::Written);
}

void tcQVDBTableRecord::Notify(tRowChange change) {
    // Cleared is reported with row -1.
    const std::int32_t row = change == tRowChange::Cleared ? -1 : Row;
    // A handler may load other rows through this record; Row is set back after each handler.
    const std::int32_t current = Row;
    // For Written, OnRecordWritten runs before OnRowChanged.
    if (change == tRowChange::Written && DB->OnRecordWritten) {
        DB->OnRecordWritten(DB, Table, row);
        Row = current;
    }
    if (DB->OnRowChanged) {
        DB->OnRowChanged(DB, Table, row, change);
        Row = current;
    }
}

void tcQVDBTableRecord::SetDeleted(bool deleted) {
    // Only rows with a slot can join or leave the free list.
    if (Row < 0 || Row >= Stream->Count()) return;
    if (deleted) {
        if (IsDeleted()) return;
        const std::int32_t h = Table->FreeHead;
        // The row goes in front of the free list. Example: FreeHead 5 and row 8 is deleted, so
        // slot 5 gets Prev 8, slot 8 gets Prev -2 and Next 5, and FreeHead becomes 8.
        if (h >= 0) WriteLinks(h, Row, KeepLink);
        Prev = -2;
        Next = h;
        Table->FreeHead = Row;
        WriteLinks(Row, Prev, Next);
        DB->Modified = true;
        // The return skips the Modified line below, which was already set.
        Notify(tRowChange::Deleted);
        return;
    } else {
        if (!IsDeleted()) return;
        // Unlinks the row from its neighbours. The head's Prev of -2 writes nothing and hands -2
        // to the next row, which becomes the new head.
        if (Prev >= 0) WriteLinks(Prev, KeepLink, Next);
        if (Next >= 0) WriteLinks(Next, Prev, KeepLink);
        if (Table->FreeHead == Row) Table->FreeHead = Next;
        Prev = Next = -1;
        // Links of -1 make the row live again; undeleting sends no notification.
        WriteLinks(Row, Prev, Next);
    }
    DB->Modified = true;
}

void tcQVDBTableRecord::WriteLinks(std::int32_t row, std::int32_t prev, std::int32_t next) {
    // A row without a slot is ignored.
    if (row < 0 || row >= Stream->Count()) return;
    std::uint8_t* slot = Stream->Slot(row);
    // KeepLink, -256, differs from every row number and from -1 and -2.
    if (prev != KeepLink) PutLE32(slot + qvdb::kSlotPrev, static_cast<std::uint32_t>(prev));
    if (next != KeepLink) PutLE32(slot + qvdb::kSlotNext, static_cast<std::uint32_t>(next));
}

std::uint8_t* tcQVDBTableRecord::FieldPointer(std::int32_t column, tcQVDBTableColumn*& col) {
    TakeBuffer();
    col = Header->Column(column);
    // Only the field's start is checked: an Offset equal to Data.size() gives a pointer at the
    // buffer's end.
    if (!col || col->Offset < 0 || static_cast<std::uint64_t>(col->Offset) > Data.size()) {
        col = nullptr;
        return nullptr;
    }
    return Data.data() + col->Offset;
}

Variant FieldValueOf(const tcQVDBTableColumn& column, const std::uint8_t* row, std::size_t rowSize) {
    const tcQVDBTableColumn* col = &column;
    const std::uint32_t type = col->ColumnType;
    // Types decoded nowhere here give UInt8 1.
    if (type == qtEndMarker || type == qtAS || type == qtDT || type >= kQVDBColumnTypeCount)
        return Variant::FromUInt8(1);
    // A field that runs past rowSize gives an empty Variant.
    if (col->Offset < 0 || col->Offset + col->FieldBytes() > rowSize) return Variant();
    const std::uint8_t* f = row + col->Offset;
    switch (type) {
    case qtSI: return Variant::FromInt8(static_cast<std::int8_t>(f[0]));
    case qtIN: return Variant::FromInt16(static_cast<std::int16_t>(GetLE16(f)));
    case qtLI: return Variant::FromInt32(GetLE32s(f));
    case qtBY: return Variant::FromUInt8(f[0]);
    case qtWO: return Variant::FromUInt16(GetLE16(f));
    case qtLW: case qtLA: return Variant::FromUInt32(GetLE32(f));
    case qtSN: return Variant::FromReal32(GetLEFloat(f));
    case qtRE: case qtDO: return Variant::FromReal64(GetLEDouble(f));
    case qtEX: case qtCU: return Variant::FromReal80(DecodeExtended80(f));
    // ST and SC carry a length byte; after Load an SC field is plain text in Data.
    case qtST: case qtSC: return Variant::FromString(ReadBoundedString(f, col->GetSize()));
    case qtCS: return Variant::FromString(ZeroTerminated(f, col->GetSize()));
    case qtCH: return Variant::FromChar(col->GetSize() > 0 ? static_cast<char>(f[0]) : '\0');
    case qtBL: case qtBB: return Variant::FromBool(f[0] != 0);
    case qtWB: return Variant::FromBool(GetLE16(f) != 0);
    case qtLB: return Variant::FromBool(GetLE32(f) != 0);
    case qtVA: return Variant::FromInt64(static_cast<std::int64_t>(GetLE64(f)));
    case qtCO: return Variant::FromCurrency(static_cast<std::int64_t>(GetLE64(f)));
    default: return Variant::FromUInt8(1);
    }
}

Variant tcQVDBTableRecord::GetFieldValue(std::int32_t column) const {
    // Place -2 asks for the row number and -1 gives 0.
    if (column == -2) return Variant::FromInt32(Row);
    if (column == -1) return Variant::FromUInt8(0);
    const tcQVDBTableColumn* col = Header->Column(column);
    if (!col) return Variant();
    // The buffer is taken here, so a read before any Load sees RecordSize zero bytes.
    TakeBuffer();
    return FieldValueOf(*col, Data.data(), Data.size());
}

bool tcQVDBTableRecord::StoredRowIsDeleted(std::int32_t row) const {
    if (row < 0 || row >= Stream->Count()) return false;
    const std::uint8_t* slot = Stream->Slot(row);
    // The same test as IsDeleted, made on the stored links.
    return GetLE32s(slot + qvdb::kSlotPrev) != -1 || GetLE32s(slot + qvdb::kSlotNext) != -1;
}

Variant tcQVDBTableRecord::StoredFieldValue(std::int32_t row, std::int32_t column) const {
    if (column == -2) return Variant::FromInt32(row);
    if (column == -1) return Variant::FromUInt8(0);
    const tcQVDBTableColumn* col = Header->Column(column);
    if (!col) return Variant();
    // The stored row, not the row buffer, which may not be taken yet.
    const auto size = static_cast<std::size_t>(std::max<std::int32_t>(Header->RecordSize, 0));
    // A deleted row, and one outside the table, load as zeros; only as many as the
    // field needs.
    if (row < 0 || row >= Stream->Count() || StoredRowIsDeleted(row)) {
        const std::size_t needed =
            col->Offset < 0 ? 0 : std::min<std::uint64_t>(size, static_cast<std::uint64_t>(col->Offset) + col->FieldBytes());
        const std::vector<std::uint8_t> zeros(needed, 0);
        return FieldValueOf(*col, zeros.data(), needed);
    }
    const std::uint8_t* stored = Stream->Slot(row) + qvdb::kSlotHeaderSize;
    // A field that is not scrambled, or that lies outside the row, is decoded straight from the
    // stored bytes.
    if (col->ColumnType != qtSC || !Table->HasSpecialColumns || col->Offset < 0 ||
        col->Offset + col->FieldBytes() > static_cast<std::uint64_t>(Header->RecordSize))
        return FieldValueOf(*col, stored, size);
    // Load unscrambles the field and stores it cut to the column's size.
    tShortStringBytes scrambled{};
    std::memcpy(scrambled.data(), stored + col->Offset, std::min<std::size_t>(col->FieldBytes(), scrambled.size()));
    const std::string plain = DecodeString(scrambled, ScrambleColumnKey(Table->ScrambleSeed, column));
    // Cut to the column's size, as Load stores it.
    return Variant::FromString(Bounded(plain, col->GetSize()));
}

void tcQVDBTableRecord::CopyData(std::uint8_t* buffer) const {
    TakeBuffer();
    // buffer must hold RecordSize bytes.
    if (!Data.empty()) std::memcpy(buffer, Data.data(), Data.size());
}

tShortStringBytes tcQVDBTableRecord::EncodeString(const std::string& text, std::int32_t columnKey) const {
    // The column's key is combined with the database key into the single key byte used.
    return ScrambleEncode(text, ScrambleKeyByte(columnKey, DB->ScrambleKey));
}

std::string tcQVDBTableRecord::DecodeString(const tShortStringBytes& scrambled, std::int32_t columnKey) const {
    return ScrambleDecode(scrambled, ScrambleKeyByte(columnKey, DB->ScrambleKey));
}

} // namespace kr
