/*
 * Gives the engine its own hold on a dBase table file. The constructor either opens an existing
 * table and reads its header and then its field descriptors, or, when the table may be written,
 * creates the file and writes a bare header. ReadHeader also builds the memo and index objects
 * that the header names, and the index object puts its tags into this table's index list. Fields
 * can be added only while HeaderPending is set, and each step is reported through SetStatus.
 */
#include "engine/DBase.h"

#include "engine/DBaseDBT.h"
#include "engine/DBaseMDX.h"
#include "engine/dbformat/DBaseFiles.h"
#include "engine/dbformat/DBaseTableFormat.h"
#include "platform/core/BoundedString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FileUtils.h"
#include "platform/core/Text.h"

namespace kr {

tcDBaseHeaderField::tcDBaseHeaderField(const std::string& Name, std::int32_t FieldType, std::int32_t Width,
                                       std::int32_t Decimals)
    : Name(UpperCaseAscii(Bounded(Name, 11))), FieldType(FieldType), Width(0), Decimals(0) {
    switch (FieldType) {
    case dftText: this->Width = Width; break;
    case dftNumber:
        this->Width = Width;
        this->Decimals = Decimals;
        break;
    case dftLogical:
    case dftDate:
    // Any other type keeps width 0, so AddField adds nothing for it to the offsets of the fields
    // after it.
    case dftMemo: this->Width = DBaseFieldWidth(FieldType, Width); break;
    default: break;
    }
}

tcDBase::tcDBase(const std::string& FileName, bool ReadOnly, TDBaseStatusEvent OnStatus)
    : FileName(Bounded(FileName)), ReadOnly(ReadOnly), OnStatus(std::move(OnStatus)) {
    // A name with no extension gets one: "codes" becomes "codes.dbf", while "codes.ldb" stays as
    // it is.
    if (ExtractFileExt(this->FileName).empty()) this->FileName = Bounded(this->FileName + ".dbf");
    BaseName = DBStreamBaseName(this->FileName);
    HeaderPending = true;
    IndexCount = 0;
    FileStream = OpenExistingDBaseTable(this->FileName, ReadOnly);
    if (FileStream) {
        ReadHeader();
        ReadFieldDescriptors();
        // Cleared only after the descriptors are read, because AddField refuses every field once
        // this is false.
        HeaderPending = false;
    } else if (ReadOnly) {
        SetStatus(dbsNoFile);
    } else {
        // A new table starts at level 1 with no records, and HeaderPending stays set, so fields
        // can still be added to it.
        DBaseLevel = 1;
        FileStream = std::make_unique<TFileStream>(this->FileName, fmCreate);
        RecordCount = 0;
        DataLength = 0;
        WriteHeader();
    }
    SetStatus(dbsReady);
}

tcDBase::~tcDBase() {
    RecordBuffer.clear();
    for (auto& tag : Indexes) tag.reset();
    for (auto& field : Fields) field.reset();
    FileStream.reset();
    Memo.reset();
    Mdx.reset();
}

TFileStream& tcDBase::File() {
    if (!FileStream) throw EStreamError("No file is open: " + FileName);
    return *FileStream;
}

void tcDBase::SetStatus(std::int32_t Code) {
    Status = Code;
    if (OnStatus) OnStatus(*this);
}

void tcDBase::WriteHeader() {
    WriteDBaseTableHeader(File(), DBaseLevel, RecordCount, HeaderLength, DataLength);
    FieldDefsPos = kDBaseHeaderSize;
}

void tcDBase::ReadHeader() {
    SetStatus(dbsReadHeader);
    const TDBaseOpenedHeader o = ReadDBaseTableHeader(File(), FileName);
    // The record length counts the leading deletion flag byte, so a length of 51 leaves 50 data
    // bytes.
    DataLength = static_cast<std::uint16_t>(o.header.recordLength - 1);
    DBaseLevel = o.level;
    // A dBase IV table named *.LDB is told apart; its memo file is read as at level 1.
    if (DBaseLevel == 1 && UpperCaseAscii(ExtractFileExt(FileName)) == ".LDB") DBaseLevel = 2;
    HeaderLength = o.header.headerLength;
    RecordCount = o.header.recordCount;
    FieldDefsPos = kDBaseHeaderSize;
    RecordBuffer.assign(DataLength, 0);
    if (!o.memoFile.empty()) Memo = std::make_unique<tcDBaseDBT>(o.memoFile, DBaseLevel);
    Mdx.reset();
    if (!o.indexFile.empty()) Mdx = std::make_unique<tcDBaseMDX>(this, o.indexFile);
    SetStatus(dbsDone);
}

void tcDBase::ReadFieldDescriptors() {
    SetStatus(dbsReadFieldDefs);
    for (const TDBaseFieldDescriptor& d : ReadDBaseFieldDescriptors(File(), HeaderLength, DataStart))
        AddField(d.name, d.type, d.width, d.decimals);
    SetStatus(dbsDone);
}

std::int32_t tcDBase::AddField(const std::string& Name, std::int32_t FieldType, std::uint8_t Width,
                               std::uint8_t Decimals) {
    if (!HeaderPending || FieldCount >= static_cast<std::int32_t>(kMaxFields)) return -1;
    const auto i = static_cast<std::size_t>(FieldCount);
    Fields[i] = std::make_unique<tcDBaseHeaderField>(Bounded(Name, kDBaseFieldNameLength), FieldType, Width, Decimals);
    // Each offset adds up the widths before it: widths 10 and 8 put the third field at 18.
    FieldOffset[i] = i == 0 ? 0 : FieldOffset[i - 1] + Fields[i - 1]->Width;
    // An M field needs its memo file, also when an existing table is read; one that
    // is there already is left alone.
    if (FieldType == dftMemo && ExistingDBaseCompanion(FileName, ".DBT").empty())
        Memo = std::make_unique<tcDBaseDBT>(ChangeFileExt(FileName, ".DBT"), DBaseLevel);
    return FieldCount++;
}

std::int32_t tcDBase::AddIndex(const std::string& Name, std::int32_t KeyType) {
    if (IndexCount >= static_cast<std::int32_t>(kMaxIndexes)) return -1;
    Indexes[static_cast<std::size_t>(IndexCount)] = std::make_unique<tcDBaseIndex>(Name, KeyType);
    return IndexCount++;
}

} // namespace kr
