#pragma once

#include "platform/gui/Buttons.h"
#include "platform/gui/Edit.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/Form.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/Memo.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Outline.h"

#include <cstdint>
#include <string>

namespace kr {

class tcKRLDatabase;

// The one codes database; the main window creates it and frees it, the
// export/import dialog works on it in between.
extern tcKRLDatabase* CodesDB;

// The main window: the list of entries on the left, the selected entry's name and
// text on the right. Its layout is the form data of uKeyroll.form.
class TfrmKeyroll : public TForm {
public:
    static constexpr const char* kClassName = "TfrmKeyroll";

    explicit TfrmKeyroll(TComponent* owner);

    TMainMenu* mnuMainmenu = nullptr;
    TMenuItem* mnuFile = nullptr;
    TMenuItem* mnuFiNew = nullptr;
    TMenuItem* mnuFiOpen = nullptr;
    TMenuItem* miFiSep1 = nullptr;
    TMenuItem* miFiExit = nullptr;
    TMenuItem* miCdNew = nullptr;
    TMenuItem* miCdDelete = nullptr;
    TMenuItem* miHelp = nullptr;
    TMenuItem* miCode = nullptr;
    TListBox* lbCodes = nullptr;
    TGroupBox* gbCode = nullptr;
    TEdit* edValue = nullptr;
    TBitBtn* btnCDNew = nullptr;
    TBitBtn* btnCdDelete = nullptr;
    TMemo* edText = nullptr;
    TBitBtn* btnCdCopyToClipboard = nullptr;
    TOutline* olCodes = nullptr;
    TMenuItem* miHlpHelpOnHelp = nullptr;
    TMenuItem* miHlpIndex = nullptr;
    TMenuItem* miHlpHelp = nullptr;
    TMenuItem* miFiImport = nullptr;
    TMenuItem* miFiExport = nullptr;
    TMenuItem* miFiSep2 = nullptr;
    TMenuItem* miOptions = nullptr;
    TMenuItem* miOptBackup = nullptr;
    TMenuItem* miCdCopyToClipboard = nullptr;
    TMenuItem* miCdSep1 = nullptr;
    TSaveDialog* DlgNew = nullptr;
    TOpenDialog* DlgOpen = nullptr;

    void frmKeyrollOnCreate(TComponent* Sender);
    void frmKeyrollOnSetupShow(TComponent* Sender);
    void frmKeyrollOnResize(TComponent* Sender);
    void frmKeyrollOnDestroy(TComponent* Sender);
    void edValueOnExit(TComponent* Sender);
    void lbCodesOnItemFocus(TComponent* Sender, std::int32_t Index);
    void olCodesOnItemFocus(TComponent* Sender, std::int32_t Index);
    void mnuFiOpenOnClick(TComponent* Sender);
    void mnuFiNewOnClick(TComponent* Sender);
    void miFiExportOnClick(TComponent* Sender);
    void miFiImportOnClick(TComponent* Sender);
    void miOptBackupOnClick(TComponent* Sender);
    void miCdNewOnClick(TComponent* Sender);
    void miCdDeleteOnClick(TComponent* Sender);
    void miCdCopyToClipboardOnClick(TComponent* Sender);
    void miHlpDBInfoOnClick(TComponent* Sender);

    void OpenFile(const std::string& FileName, const std::string& Password);
    std::int32_t SaveCode();
    void ResetForm();

private:
    std::string CaptionText(const std::string& fileName) const;
    // Closes the open database; when it cannot be written, says so and keeps it open.
    bool CloseDatabaseOrTell();
    // Closes the open database. Where another program changed its file since it was
    // opened, asks whether to replace that; No keeps the file and puts the entries
    // in a new file beside it. False when nothing could be written: still open.
    bool CloseDatabaseAsking();
    // Why a database was not opened or created, when there is more to say than
    // that it cannot be opened.
    void TellOpenFailure(const std::string& fileName);
    // Empties the list, the outline and both edits.
    void ClearView();
    // The name or the text may hold what nothing has stored yet: an edit holds the
    // window's focus, or was changed without it.
    bool EditPending() const;
    // Stores the selected entry as leaving the edit would, when an edit is pending.
    void StorePendingEdit();
    // The smallest window at which the group's buttons and edits do not overlap.
    void SetMinimumClientSize();
    // Selects the list item of the entry stored at this row, if it is listed.
    void SelectRow(std::int32_t row);

    std::string fCodeText;
    std::int32_t fCodeRow = 0;
    bool fDBOpen = false;
    // While a store the user did not ask for runs: the entry it selects again keeps
    // the edits as they are.
    bool fKeepEdits = false;
};

// The main window's module initialisation: its form data and the component
// classes that the form data name.
void uKeyrollInitialization();

} // namespace kr
