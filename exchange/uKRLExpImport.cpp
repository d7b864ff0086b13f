/*
 * Runs the export/import dialog. It shows the file name stored in the settings and picks the file
 * type from that name's extension. The user may change both, and OK then calls ExportCodes or
 * ImportCodes with the chosen type, depending on Mode. The constructor publishes the controls and
 * handlers under the names the embedded form data refers to. Each run is logged, an EExchangeError
 * ends in an error box instead of passing on, and the name shown when the dialog is destroyed goes
 * back into the settings.
 */
#include "uKRLExpImport.h"

#include "platform/core/Codepage.h"
#include "platform/core/FileUtils.h"
#include "platform/core/Text.h"
#include "platform/gui/Application.h"
#include "platform/gui/ClassRegistry.h"
#include "platform/gui/FormData.h"
#include "platform/gui/MessageBox.h"

#include <functional>

extern const char* const kExpImportFormData;  // uKRLExpImport.form, embedded by the build

namespace kr {

namespace {

// The settings section and key that keep the last file name between runs.
const char kSection[] = "Data";
const char kKeyFileName[] = "ExpImpFilename";

void Log(const std::string& line) { Application->Log().Add(line); }

// An export or import between its log lines; the success message and the closing
// line only when it worked, else the error in a box.
void RunLogged(const std::string& logName, const std::string& fileName, const std::function<void()>& work,
               const char* doneMessage) {
    // Opening log line, such as "DatenExport:" followed by the file name; it is written before the
    // work starts, so it appears even when the work fails.
    Log(logName + ":" + fileName);
    // Only EExchangeError is caught here; any other exception leaves RunLogged without a box and
    // without the closing line.
    try {
        work();
    } catch (const EExchangeError& e) {
        // The reason names the file in the file system's bytes; the box shows code page 850.
        MessageBox(LocaleToCp850(e.what()), mtError, mbOk);
        return;
    }
    MessageBox(doneMessage, mtInformation, mbOk);
    Log(logName + ": fertig");
}

} // namespace

TfrmExpImport::TfrmExpImport(TComponent* owner) : TForm(owner) {
    MakeDialogWindow();
    Publish("rgrbTyp", rgrbTyp);
    Publish("btnOkCancel", btnOkCancel);
    Publish("dlgSave", dlgSave);
    Publish("lblFilename", lblFilename);
    Publish("lblTxtFilename", lblTxtFilename);
    Publish("btnSaveDialog", btnSaveDialog);
    Publish("frmExpImportOnSetupShow", &TfrmExpImport::frmExpImportOnSetupShow);
    Publish("frmExpImportOnResize", &TfrmExpImport::frmExpImportOnResize);
    Publish("frmExpImportOnDestroy", &TfrmExpImport::frmExpImportOnDestroy);
    Publish("rgrbTypOnClick", &TfrmExpImport::rgrbTypOnClick);
    Publish("btnSaveDialogOnClick", &TfrmExpImport::btnSaveDialogOnClick);
    Publish("btnOkCancelOnOKClick", &TfrmExpImport::btnOkCancelOnOKClick);
}

void TfrmExpImport::frmExpImportOnSetupShow(TComponent*) {
    rgrbTyp->SetItemIndex(0);
    // With the form's items this gives the program directory plus "ExpImp.DBF", used when the
    // settings hold no name yet.
    const std::string fallback = Application->ProgramDir() + "ExpImp." + rgrbTyp->Items()[0];
    lblFilename->SetFileNameCaption(Application->ProgramIniFile().ReadString(kSection, kKeyFileName, fallback));
    // The type follows the stored name's extension; the name itself stays as it is.
    std::string ext = ExtractFileExt(lblFilename->Caption());
    // Drops the leading dot, then upper-cases: ".csv" becomes "CSV" and selects item 1; an
    // extension matching no item leaves item 0 selected.
    if (!ext.empty()) ext.erase(0, 1);
    ext = UpperCaseAscii(ext);
    for (int i = 0; i < rgrbTyp->Items().Count(); ++i)
        if (rgrbTyp->Items()[i] == ext) rgrbTyp->SetItemIndex(i);
    // Any other Mode keeps the caption from the form data.
    if (Mode == 0)
        SetCaption("Export datas");
    else if (Mode == 1)
        SetCaption("Import datas");
}

void TfrmExpImport::rgrbTypOnClick(TComponent*) {
    const int i = rgrbTyp->ItemIndex();
    // Index -1 means no item is selected, so there is no extension to put in.
    if (i < 0) return;
    // Only the extension is replaced by the chosen item's text; the path and base name stay.
    lblFilename->SetFileNameCaption(ChangeFileExtKeepCase(lblFilename->Caption(), "." + rgrbTyp->Items()[i]));
}

void TfrmExpImport::btnSaveDialogOnClick(TComponent*) {
    dlgSave->FileName = lblFilename->Caption();
    // A cancelled dialog leaves the shown name unchanged.
    if (dlgSave->Execute()) lblFilename->SetFileNameCaption(dlgSave->FileName);
}

// Keeps the label stretching with the form; at the form data's width of 565 it becomes 425.
void TfrmExpImport::frmExpImportOnResize(TComponent*) { lblFilename->SetWidth(Width() - 140); }

void TfrmExpImport::btnOkCancelOnOKClick(TComponent*) {
    // ExportCodes and ImportCodes read FileName, so it must be taken from the label before either
    // runs.
    FileName = lblFilename->Caption();
    if (Mode == 0)
        DoExport();
    else if (Mode == 1)
        DoImport();
}

void TfrmExpImport::frmExpImportOnDestroy(TComponent*) {
    Application->ProgramIniFile().WriteString(kSection, kKeyFileName, lblFilename->Caption());
}

void TfrmExpImport::DoExport() {
    // The item index serves as FileType: the items DBF, CSV stand in the same order as kxtDBase 0
    // and kxtCSV 1.
    RunLogged("DatenExport", FileName, [this] { ExportCodes(rgrbTyp->ItemIndex()); }, "The Datas are exported.");
}

void TfrmExpImport::DoImport() {
    RunLogged("DatenImport", FileName, [this] { ImportCodes(rgrbTyp->ItemIndex()); }, "The Datas are imported.");
}

// The status goes into the log as its number.
void TfrmExpImport::StreamStatus(tDBStream& Sender) { Log("dBaseChange-Code: " + std::to_string(Sender.Status)); }

// The form data and every class it names must be registered before the dialog can be built from
// it.
void uKRLExpImportInitialization() {
    RegisterFormData(kExpImportFormData);
    RegisterClasses<TfrmExpImport, TRadioGroup, tOKCancelButton, TSaveDialog, TLabel, TBitBtn>();
}

} // namespace kr
