#include "app/ExpImportCommand.h"

#include "platform/gui/FormData.h"
#include "platform/gui/MessageBox.h"

namespace kr {

// Until the export/import dialog is part of the program, its commands say so.
void RunExpImportCommand(TForm*, TExpImportMode) {
    MessageBox("Export and import are not available in this version.", mtInformation, mbOk);
}

void ExpImportInitialization() { RegisterFormData("object frmExpImport: TfrmExpImport\nend\n"); }

} // namespace kr
