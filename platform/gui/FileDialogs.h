#pragma once

#include "Component.h"

#include <string>

namespace kr {

// The file dialogs. Filter is "description|pattern", more pairs joined by "|".
// FileName is set before Execute and read after it answers true; file names are
// the file system's bytes, not converted.
class TOpenDialog : public TComponent {
public:
    static constexpr const char* kClassName = "TOpenDialog";

    explicit TOpenDialog(TComponent* owner) : TComponent(owner) {}

    std::string Title;
    std::string Filter;
    std::string FileName;

    // True when the user confirmed a name.
    bool Execute();

    bool SetProperty(const std::string& name, const TPropValue& value) override;

protected:
    virtual bool ForSaving() const { return false; }
};

class TSaveDialog : public TOpenDialog {
public:
    static constexpr const char* kClassName = "TSaveDialog";

    using TOpenDialog::TOpenDialog;

protected:
    bool ForSaving() const override { return true; }
};

} // namespace kr
