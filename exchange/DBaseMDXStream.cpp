/*
 * Opens a dBase table's index directory with the owner's read-only setting and, in the
 * constructor, reads its tags for that owner at once.
 */
#include "DBaseMDXStream.h"

#include "DBaseStream.h"
#include "engine/dbformat/DBaseFiles.h"
#include "engine/dbformat/DBaseIndexFormat.h"
#include "platform/core/BoundedString.h"

namespace kr {

// The tag name is cut to kMdxTagNameLength, and KeyParts starts as an empty list.
tDBaseIndexStream::tDBaseIndexStream(const std::string& Name, std::int32_t KeyType)
    : Name(Bounded(Name, kMdxTagNameLength)), KeyType(KeyType), KeyParts(std::make_unique<TStringList>()) {}

tDBaseIndexStream::~tDBaseIndexStream() = default;

tDBaseMDXStream::tDBaseMDXStream(tDBaseStream* Owner, const std::string& FileName)
    : Owner(Owner), FileName(FileName) {
    Stream = OpenDBaseIndex(FileName, Owner->ReadOnly);
    ReadTags();
}

tDBaseMDXStream::~tDBaseMDXStream() = default;

void tDBaseMDXStream::ReadTags() { ReadMdxTagsInto(*Stream, *Owner, DBaseIndexLabel(FileName)); }

} // namespace kr
