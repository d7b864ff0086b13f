#pragma once

#include "Form.h"

namespace kr {

// A modal dialog built in code: SetupComponent, which runs while the dialog is
// created (CreateComponent), makes its controls; Execute shows it modally.
class TDialog : public TForm {
public:
    static constexpr const char* kClassName = "TDialog";

    explicit TDialog(TComponent* owner);

    // True when the dialog was closed with the OK result.
    bool Execute();

    void AfterConstruction() override;

protected:
    // The base's set-up step: dialog frame, the system dialog colour.
    virtual void SetupComponent();
};

} // namespace kr
