#pragma once

#include "exchange/KRLExchange.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/Form.h"
#include "platform/gui/Label.h"
#include "platform/gui/RadioGroup.h"

#include <cstdint>
#include <string>

namespace kr {

// The modal dialog that exports all entries of the codes database into a file or
// replaces them by the records of one. The command that opens it sets Mode (0
// export, 1 import) and Codes; the last file name is kept in the settings.
class TfrmExpImport : public TForm, public tKRLExchange {
public:
    static constexpr const char* kClassName = "TfrmExpImport";

    explicit TfrmExpImport(TComponent* owner);

    TRadioGroup* rgrbTyp = nullptr;
    tOKCancelButton* btnOkCancel = nullptr;
    TSaveDialog* dlgSave = nullptr;
    TLabel* lblFilename = nullptr;  // its caption is the file name the dialog works on
    TLabel* lblTxtFilename = nullptr;
    TBitBtn* btnSaveDialog = nullptr;

    std::int32_t Mode = 0;

    void frmExpImportOnSetupShow(TComponent* Sender);
    void rgrbTypOnClick(TComponent* Sender);
    void btnSaveDialogOnClick(TComponent* Sender);
    void frmExpImportOnResize(TComponent* Sender);
    void btnOkCancelOnOKClick(TComponent* Sender);
    void frmExpImportOnDestroy(TComponent* Sender);

    void DoExport();
    void DoImport();
    // Logs each status a stream reports.
    void StreamStatus(tDBStream& Sender) override;
};

// The module's start: the dialog's form data and the classes they name.
void uKRLExpImportInitialization();

} // namespace kr
