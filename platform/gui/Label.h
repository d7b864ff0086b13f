#pragma once

#include "Control.h"

namespace kr {

// A line of static text. Its caption is kept as given, so a program may store a
// value in it and read it back unchanged.
class TLabel : public TControl {
public:
    static constexpr const char* kClassName = "TLabel";

    explicit TLabel(TComponent* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // A file name shown as the file system spells it (not code page 850).
    void SetFileNameCaption(const std::string& fileName);

    bool SetProperty(const std::string& name, const TPropValue& value) override;

private:
    std::string caption_;
};

} // namespace kr
