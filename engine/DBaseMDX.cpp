/*
 * Opens a table's index directory and reads its tags straight into the owning table's index list.
 */
#include "engine/DBaseMDX.h"

#include "engine/DBase.h"
#include "engine/dbformat/DBaseFiles.h"
#include "engine/dbformat/DBaseIndexFormat.h"
#include "platform/core/BoundedString.h"

namespace kr {

tcDBaseIndex::tcDBaseIndex(const std::string& Name, std::int32_t KeyType)
    : Name(Bounded(Name, kMdxTagNameLength)), KeyType(KeyType), KeyParts(std::make_unique<TStringList>()) {}

tcDBaseIndex::~tcDBaseIndex() = default;

// Tags are read during construction, so Owner must already be usable; the table builds this object
// inside its own ReadHeader.
tcDBaseMDX::tcDBaseMDX(tcDBase* Owner, const std::string& FileName) : Owner(Owner), FileName(FileName) {
    Stream = OpenDBaseIndex(FileName, false);
    ReadTags();
}

tcDBaseMDX::~tcDBaseMDX() = default;

void tcDBaseMDX::ReadTags() { ReadMdxTagsInto(*Stream, *Owner, DBaseIndexLabel(FileName)); }

} // namespace kr
