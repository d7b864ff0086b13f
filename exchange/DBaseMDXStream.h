#pragma once

#include "platform/core/StringList.h"
#include "platform/core/Streams.h"

#include <cstdint>
#include <memory>
#include <string>

namespace kr {

class tDBaseStream;

// One tag of a table's index directory, as its tag list describes it.
class tDBaseIndexStream {
public:
    tDBaseIndexStream(const std::string& Name, std::int32_t KeyType);
    virtual ~tDBaseIndexStream();

    std::string Name;
    std::int32_t KeyFormat = 1;
    std::int32_t KeyType;
    bool Unique = false;
    std::unique_ptr<TStringList> KeyParts;
    std::string SecondExpression;
};

// The index directory (.MDX) of a dBase IV table: its tags go to the owner's index
// list. Nothing is looked up through them and nothing is ever written.
class tDBaseMDXStream {
public:
    tDBaseMDXStream(tDBaseStream* Owner, const std::string& FileName);
    virtual ~tDBaseMDXStream();

    void ReadTags();

    tDBaseStream* Owner;
    std::string FileName;
    std::unique_ptr<TFileStream> Stream;
};

} // namespace kr
