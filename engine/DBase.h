#pragma once

#include "engine/dbformat/DBFieldType.h"
#include "engine/dbformat/DBStatusCodes.h"
#include "platform/core/Streams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kr {

class tcDBase;
class tcDBaseDBT;
class tcDBaseMDX;
class tcDBaseIndex;

// Called with the table whenever it sets a status; it reads the code from Status.
using TDBaseStatusEvent = std::function<void(tcDBase& Sender)>;

// One field descriptor of an engine dBase table.
class tcDBaseHeaderField {
public:
    // The name upper-cased; C keeps its width with decimals 0, N keeps both, L, D
    // and M get their fixed widths with decimals 0, any other type width and
    // decimals 0.
    tcDBaseHeaderField(const std::string& Name, std::int32_t FieldType, std::int32_t Width, std::int32_t Decimals);
    virtual ~tcDBaseHeaderField() = default;

    std::string Name;  // at most 11 bytes
    std::int32_t FieldType;
    std::int32_t Width;
    std::int32_t Decimals;
};

// The engine's own access to a dBase table file: opens an existing table and reads
// its header, descriptors, memo header and index tags, or creates a new table file
// that holds a header alone. It reads and writes no records and no memo texts.
class tcDBase {
public:
    static constexpr std::size_t kMaxFields = 128;
    static constexpr std::size_t kMaxIndexes = 128;

    // Opens or creates the table; ".dbf" is appended to a name without extension.
    // The platform's file and stream errors leave the constructor.
    tcDBase(const std::string& FileName, bool ReadOnly, TDBaseStatusEvent OnStatus);
    virtual ~tcDBase();
    tcDBase(const tcDBase&) = delete;
    tcDBase& operator=(const tcDBase&) = delete;

    void SetStatus(std::int32_t Code);
    // Only while the header is pending; -1 when nothing is added (header read, or
    // 128 fields already). An M field creates the memo file when there is none.
    std::int32_t AddField(const std::string& Name, std::int32_t FieldType, std::uint8_t Width, std::uint8_t Decimals);
    void WriteHeader();
    void ReadHeader();
    void ReadFieldDescriptors();
    // -1 when the list already holds 128 tags.
    std::int32_t AddIndex(const std::string& Name, std::int32_t KeyType);

    std::unique_ptr<TFileStream> FileStream;
    std::string FileName;
    std::string BaseName;
    std::int32_t DBaseLevel = 0;  // 0 dBase III, 1 dBase IV, 2 dBase IV named *.LDB
    bool ReadOnly = false;
    std::int32_t Status = 0;
    std::unique_ptr<tcDBaseDBT> Memo;
    std::unique_ptr<tcDBaseMDX> Mdx;
    std::uint32_t HeaderLength = 0;
    std::uint32_t RecordCount = 0;
    std::uint16_t DataLength = 0;
    std::uint32_t FieldDefsPos = 0;
    std::uint32_t DataStart = 0;
    std::int32_t FieldCount = 0;
    bool HeaderPending = true;
    std::array<std::unique_ptr<tcDBaseHeaderField>, kMaxFields> Fields;
    std::array<std::int32_t, kMaxFields> FieldOffset{};
    std::int32_t IndexCount = 0;
    std::array<std::unique_ptr<tcDBaseIndex>, kMaxIndexes> Indexes;
    std::vector<std::uint8_t> RecordBuffer;
    TDBaseStatusEvent OnStatus;

private:
    // The open table file; EStreamError when a read-only table found none.
    TFileStream& File();
};

} // namespace kr
