#pragma once

#include "platform/core/Streams.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kr {

// The dBase IV index directory (.MDX), as far as its tag list goes: a 544-byte
// header, 32-byte tag entries from offset 544, each pointing at a tag header page.

constexpr std::size_t kMdxHeaderSize = 544;
constexpr std::size_t kMdxTagEntrySize = 32;
constexpr std::size_t kMdxTagHeaderSize = 1025;
constexpr std::uint32_t kMdxPageSize = 512;
constexpr std::size_t kMdxTagNameLength = 10;

// The directory header's checks: byte 0 is 2, byte 26 is the entry size 0x20 and the
// name at 4 equals the table's base name exactly. Gives the number of tags, or -1
// when the directory is not the table's.
std::int32_t DecodeMdxHeader(const std::uint8_t in[kMdxHeaderSize], const std::string& baseName);

struct TMdxTagEntry {
    std::uint32_t page = 0;  // the tag header begins at page * 512
    std::string name;        // empty: an unused entry
    std::int32_t keyFormat = 1;
};
TMdxTagEntry DecodeMdxTagEntry(const std::uint8_t in[kMdxTagEntrySize]);

struct TMdxTagHeader {
    std::int32_t keyType = -1;  // 0 C, 1 N, 3 D; -1 for any other letter
    bool unique = false;
    std::string keyExpression;
    std::string secondExpression;  // as stored, dots not yet replaced
};
TMdxTagHeader DecodeMdxTagHeader(const std::uint8_t in[kMdxTagHeaderSize]);

std::int64_t MdxPageOffset(std::uint32_t page);

// One tag as the table's index list keeps it.
struct TMdxTag {
    std::string name;
    std::int32_t keyType = -1;
    std::int32_t keyFormat = 1;
    bool unique = false;
    std::vector<std::string> keyParts;  // the key expression split at every "+"
    std::string secondExpression;       // every "." replaced by a blank
};

// Reads the tag list of the directory in `s` and hands every tag with a name to
// `add`, in order, until `add` answers false. A directory that is not the table's
// (see DecodeMdxHeader) gives no tags. A directory that ends before its header, a
// tag entry or a tag header raises EStreamError saying which, its text beginning
// with `label` (DBaseIndexLabel).
void ReadMdxTags(TStream& s, const std::string& baseName, const std::string& label,
                 const std::function<bool(const TMdxTag&)>& add);

// Reads the tag list into the index list of `owner` (a table with BaseName, AddIndex
// and Indexes), until the list is full.
template <class Owner>
void ReadMdxTagsInto(TStream& s, Owner& owner, const std::string& label) {
    ReadMdxTags(s, owner.BaseName, label, [&owner](const TMdxTag& t) {
        const std::int32_t at = owner.AddIndex(t.name, t.keyType);
        if (at < 0) return false;
        auto& tag = *owner.Indexes[static_cast<std::size_t>(at)];
        tag.KeyFormat = t.keyFormat;
        tag.Unique = t.unique;
        for (const std::string& part : t.keyParts) tag.KeyParts->Add(part);
        tag.SecondExpression = t.secondExpression;
        return true;
    });
}

} // namespace kr
