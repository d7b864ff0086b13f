#pragma once

#include "Control.h"

namespace kr {

// A framed box with a caption that holds controls; they are placed from its
// lower left corner.
class TGroupBox : public TWinControl {
public:
    static constexpr const char* kClassName = "TGroupBox";

    explicit TGroupBox(TComponent* owner);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    bool SetProperty(const std::string& name, const TPropValue& value) override;

private:
    std::string caption_;
};

} // namespace kr
