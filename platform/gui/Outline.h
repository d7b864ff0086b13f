#pragma once

#include "Control.h"

namespace kr {

// A tree of text lines. OnItemFocus runs for the top-level line that becomes the
// current one.
class TOutline : public TControl {
public:
    static constexpr const char* kClassName = "TOutline";

    explicit TOutline(TComponent* owner);

    int Count() const;
    void Add(const std::string& text);
    void Clear();

    TItemFocusEvent OnItemFocus;

    bool SetProperty(const std::string& name, const TPropValue& value) override;
    bool BindEvent(const std::string& name, const std::any& handler) override;
};

} // namespace kr
