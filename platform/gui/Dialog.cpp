/*
 * Makes a dialog window with the dialog font; SetupComponent runs before the form's own
 * AfterConstruction.
 */
#include "Dialog.h"

#include "FormWindow.h"
#include "ProgramFont.h"

namespace kr {

TDialog::TDialog(TComponent* owner) : TForm(owner) {
    MakeDialogWindow();
    Window()->setFont(DialogFont());
}

void TDialog::SetupComponent() { SetColor(0x8000001Au); }

void TDialog::AfterConstruction() {
    SetupComponent();
    TForm::AfterConstruction();
}

bool TDialog::Execute() { return ShowModal() == mrOk; }

} // namespace kr
