#include "app/ExpImportCommand.h"

#include "app/uKeyroll.h"
#include "exchange/uKRLExpImport.h"

namespace kr {

// The dialog lives for this one command; destroying it stores its file name.
void RunExpImportCommand(TForm* owner, TExpImportMode mode) {
    TOwnedPtr<TfrmExpImport> dialog(CreateComponent<TfrmExpImport>(owner));
    dialog->Mode = mode;
    dialog->Codes = CodesDB;
    dialog->ShowModal();
}

void ExpImportInitialization() { uKRLExpImportInitialization(); }

} // namespace kr
