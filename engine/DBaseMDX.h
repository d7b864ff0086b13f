#pragma once

#include "platform/core/StringList.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kr {

class tcDBase;

// One tag of an engine dBase table's index directory.
class tcDBaseIndex {
public:
    tcDBaseIndex(const std::string& Name, std::int32_t KeyType);
    virtual ~tcDBaseIndex();

    std::string Name;  // at most 10 bytes
    std::int32_t KeyFormat = 1;
    std::int32_t KeyType;
    bool Unique = false;
    std::unique_ptr<TStringList> KeyParts;
    std::string SecondExpression;
};

// The index directory (.MDX) of an engine dBase table: its tags go to the owner's
// index list; nothing else is read and nothing is written.
class tcDBaseMDX {
public:
    tcDBaseMDX(tcDBase* Owner, const std::string& FileName);
    virtual ~tcDBaseMDX();

    void ReadTags();

    tcDBase* Owner;
    std::string FileName;
    std::unique_ptr<TFileStream> Stream;
};

} // namespace kr
