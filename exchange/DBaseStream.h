#pragma once

#include "DBStream.h"

#include <optional>
#include <stdexcept>
#include <vector>

namespace kr {

class tDBaseDBTStream;
class tDBaseMDXStream;
class tDBaseIndexStream;

// A table that the stream opens but cannot read right; the text gives the reason.
class EDBaseFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The record stream of a dBase table: level 1 (dBase IV with memo file) for every
// table it creates; level 0 (dBase III) and level 1 when it reads.
class tDBaseStream : public tDBStream {
public:
    static constexpr std::size_t kMaxIndexes = 128;

    tDBaseStream(const std::string& FileName, bool ReadOnly, TDBStatusEvent OnStatus);
    ~tDBaseStream() override;

    void WriteHeader() override;
    void ReadHeader() override;
    void WriteFieldDefs() override;
    void ReadFieldDefs() override;
    // An index that names no field gives the empty value.
    Variant GetFieldValue(std::int32_t Index) override;
    // An index that names no field changes nothing.
    void SetFieldValue(std::int32_t Index, const Variant& Value) override;
    void AfterOpen() override;
    void AfterCreate() override;
    // The header with the record count, the memo file, then the buffered bytes.
    void Flush() override;

    // Only while the header is pending; -1 when nothing is added.
    std::int32_t AddField(const std::string& Name, std::int32_t FieldType, std::int32_t Width,
                          std::int32_t Decimals) override;
    void Append();
    void Post();
    void GotoRecord(std::uint32_t RecNo);
    std::int64_t RecordOffset() const;
    // -1 when the list already holds 128 tags.
    std::int32_t AddIndex(const std::string& Name, std::int32_t KeyType);

    // For a caller that must not take empty or garbled fields for the table's data.
    // Reading with GotoRecord and GetFieldValue stays as it is; these only check.
    // Validate raises EDBaseFormatError when the opened table's layout does not hold
    // together: descriptors of another size, descriptors without their terminator,
    // a header length other than the descriptors and terminator take (one zero byte
    // behind the terminator may count too), a record length other than the fields
    // need, a file too short for its records, or a memo block size too small for a
    // block header.
    void Validate();
    // The text of memo field Index of the current record: a field of blanks or block
    // 0 is no text (the empty text). A field that holds anything but a block number
    // between blanks, a block that holds no text of the memo file's kind, or a table
    // without a memo file it can read raises EDBaseFormatError naming the record and
    // the field. nullopt when the text is longer than MaxLength; it is then read no
    // further than that.
    std::optional<std::string> ReadMemoText(std::int32_t Index, std::size_t MaxLength);
    std::string ReadMemoText(std::int32_t Index);

    std::int32_t DBaseLevel = 0;
    std::uint8_t Version = 0;  // the version byte of an opened table
    std::int32_t TextDecode = 0;
    std::unique_ptr<tDBaseDBTStream> Memo;
    std::unique_ptr<tDBaseMDXStream> Mdx;
    std::uint32_t HeaderLength = 0;
    std::uint16_t DataLength = 0;
    std::uint32_t FieldDefsPos = 0;
    std::uint32_t DataStart = 0;
    std::array<std::int32_t, kMaxFields> FieldOffset{};
    std::int32_t IndexCount = 0;
    std::array<std::unique_ptr<tDBaseIndexStream>, kMaxIndexes> Indexes;
    std::uint32_t RecNo = 0;
    bool IsNull = false;
    std::vector<std::uint8_t> RecordBuffer;
    bool Deleted = false;
    // Records were appended to a new file since its header was written: Flush
    // writes it.
    bool HeaderOutdated = false;

private:
    std::string DecodeText(const std::string& raw) const;
};

} // namespace kr
