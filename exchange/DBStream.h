#pragma once

#include "engine/dbformat/DBFieldType.h"
#include "engine/dbformat/DBStatusCodes.h"
#include "engine/dbformat/DBaseFiles.h"
#include "platform/core/Streams.h"
#include "platform/core/Variant.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kr {

class tDBStream;

// Called with the stream whenever it sets a status; it reads the code from Status.
using TDBStatusEvent = std::function<void(tDBStream& Sender)>;

// One field of a record stream.
class tDBHeaderField {
public:
    tDBHeaderField(const std::string& Name, std::int32_t FieldType, std::int32_t Width, std::int32_t Decimals);
    virtual ~tDBHeaderField() = default;

    std::string Name;  // upper-cased (ASCII letters only), at most 255 bytes
    std::int32_t FieldType;
    std::int32_t Width;
    std::int32_t Decimals;
};

// The base of the record streams: one file of records made of named, typed fields.
// A format's constructor calls Create, which opens or creates the file and runs the
// format's AfterOpen or AfterCreate hook.
class tDBStream {
public:
    static constexpr std::size_t kMaxFields = 128;
    // Bytes a new file collects before they are written, and bytes read ahead of
    // the records of an existing one.
    static constexpr std::size_t kWriteBufferSize = 256 * 1024;
    static constexpr std::size_t kReadAheadSize = 64 * 1024;

    virtual ~tDBStream();
    tDBStream(const tDBStream&) = delete;
    tDBStream& operator=(const tDBStream&) = delete;

    virtual void WriteHeader();
    virtual void ReadHeader();
    virtual void WriteFieldDefs();
    virtual void ReadFieldDefs();
    virtual Variant GetFieldValue(std::int32_t Index);
    virtual void SetFieldValue(std::int32_t Index, const Variant& Value);

    virtual void AfterOpen() {}
    virtual void AfterCreate() {}
    // The index of the new field; -1 when the list already holds 128 fields.
    virtual std::int32_t AddField(const std::string& Name, std::int32_t FieldType, std::int32_t Width,
                                  std::int32_t Decimals);
    virtual void WriteHeaderOnce();
    virtual void BeforePost() {}
    // Writes what a new file keeps for the end (a table's header) and every byte
    // still buffered; EStreamError when the file does not take them. A writer calls
    // it before it reports the file as written: the destructor does the same but
    // cannot report. Writing may go on afterwards.
    virtual void Flush();

    void SetStatus(std::int32_t Code);
    // The open file; EStreamError when a read-only stream found none.
    TFileStream& File();

    std::int32_t Status = 0;
    std::int32_t FieldCount = 0;
    std::uint32_t RecordCount = 0;
    bool HeaderPending = true;
    std::array<std::unique_ptr<tDBHeaderField>, kMaxFields> Fields;
    TDBStatusEvent OnStatus;
    std::string FileName;
    std::string BaseName;
    bool ReadOnly = false;
    std::unique_ptr<TFileStream> FileStream;
    // The file is new and written front to back: its bytes, and the header that
    // counts them, reach it at Flush. An existing file is kept up to date with
    // every record.
    bool WriteBehind = false;

protected:
    tDBStream() = default;
    void Create(const std::string& FileName, bool ReadOnly, TDBStatusEvent OnStatus);
};

} // namespace kr
