#pragma once

namespace kr {

class TForm;

enum TExpImportMode : int { kExport = 0, kImport = 1 };

// File > Export... and File > Import...: the export/import dialog's module puts
// its dialog here, shown modally over CodesDB with the mode. The main window
// refills its list after an import and resets its controls.
void RunExpImportCommand(TForm* owner, TExpImportMode mode);

// The export/import dialog's module initialisation: its form data and the
// component classes they name. Runs before the main window's.
void ExpImportInitialization();

} // namespace kr
