#include "DBaseMDXStream.h"

#include "DBaseStream.h"
#include "exchange/dbformat/DBaseIndexFormat.h"
#include "platform/core/BoundedString.h"
#include "platform/core/Text.h"

#include <vector>

namespace kr {

tDBaseIndexStream::tDBaseIndexStream(const std::string& Name, std::int32_t KeyType)
    : Name(Bounded(Name, kMdxTagNameLength)), KeyType(KeyType), KeyParts(std::make_unique<TStringList>()) {}

tDBaseIndexStream::~tDBaseIndexStream() = default;

tDBaseMDXStream::tDBaseMDXStream(tDBaseStream* Owner, const std::string& FileName)
    : Owner(Owner), FileName(FileName) {
    Stream = std::make_unique<TFileStream>(FileName, fmOpenReadWrite | fmShareDenyWrite);
    ReadTags();
}

tDBaseMDXStream::~tDBaseMDXStream() = default;

void tDBaseMDXStream::ReadTags() {
    std::vector<std::uint8_t> header(kMdxHeaderSize);
    Stream->SetPosition(0);
    Stream->ReadBuffer(header.data(), header.size());
    const std::int32_t count = DecodeMdxHeader(header.data(), Owner->BaseName);
    if (count < 0) return;
    std::vector<std::uint8_t> tagHeader(kMdxTagHeaderSize);
    std::int64_t entryPos = kMdxHeaderSize;
    for (std::int32_t n = 0; n < count; ++n, entryPos += kMdxTagEntrySize) {
        std::uint8_t entryBytes[kMdxTagEntrySize];
        Stream->SetPosition(entryPos);
        Stream->ReadBuffer(entryBytes, sizeof entryBytes);
        const TMdxTagEntry entry = DecodeMdxTagEntry(entryBytes);
        Stream->SetPosition(MdxPageOffset(entry.page));
        Stream->ReadBuffer(tagHeader.data(), tagHeader.size());
        if (entry.name.empty()) continue;
        const TMdxTagHeader h = DecodeMdxTagHeader(tagHeader.data());
        const std::int32_t at = Owner->AddIndex(entry.name, h.keyType);
        if (at < 0) return;  // the list is full
        tDBaseIndexStream& tag = *Owner->Indexes[static_cast<std::size_t>(at)];
        tag.KeyFormat = entry.keyFormat;
        tag.Unique = h.unique;
        for (const std::string& part : SplitString(h.keyExpression, '+')) tag.KeyParts->Add(part);
        tag.SecondExpression = ReplaceChar(h.secondExpression, '.', ' ');
    }
}

} // namespace kr
