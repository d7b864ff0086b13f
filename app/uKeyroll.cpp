#include "app/uKeyroll.h"

#include "app/ExpImportCommand.h"
#include "app/KeyrollCommandLine.h"
#include "codes/uKRLDatabase.h"
#include "engine/dialogs/QVDBInfoDialog.h"
#include "engine/dialogs/QVDBPasswordDialogs.h"
#include "platform/gui/Application.h"
#include "platform/gui/ClassRegistry.h"
#include "platform/gui/EventGuard.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/FormData.h"
#include "platform/gui/MessageBox.h"

#include "platform/core/Codepage.h"
#include "platform/core/FileUtils.h"

#include "platform/gui/FormWindow.h"

#include <QScopedValueRollback>
#include <QWidget>

extern const char* const kKeyrollFormData;  // uKeyroll.form, embedded by the build

namespace kr {

tcKRLDatabase* CodesDB = nullptr;

namespace {
constexpr const char* kSection = "Data";
constexpr const char* kBackupKey = "Backup";
constexpr std::size_t kMaxName = 255;

// A file name is the file system's bytes; the window's texts are code page 850.
std::string DisplayName(const std::string& fileName) { return LocaleToCp850(fileName); }

constexpr const char* kUntrustedLinkText =
    "It is a link that another user put in a folder that everyone may write to; it is not followed.";

// What a failed close says: the file that could not be written, and what is left
// on the disk. A save in place that failed may have damaged the file; the entries
// are then only in memory, and the user must know.
std::string SaveFailedText(const std::string& ifIntact, const std::string& ifDamaged) {
    const bool untrusted = CodesDB->LastFailure() == tcKRLDatabase::tFailure::UntrustedLink;
    return "The database cannot be saved:\n" + DisplayName(CodesDB->GetFileName()) + "\n\n" +
           (untrusted ? std::string(kUntrustedLinkText) + "\n\n" : std::string()) +
           (CodesDB->FileDamaged() ? "The file on disk is damaged and cannot be opened. The entries are still open "
                                     "in memory only." + ifDamaged
                                   : ifIntact);
}

// After a close that wrote the file: a backup copy that was asked for and could
// not be made is told, with the system's reason.
void TellMissingBackup(const std::string& fileName) {
    if (CodesDB->BackupFailure().empty()) return;
    MessageBox("The database is saved:\n" + DisplayName(fileName) + "\n\nbut its backup copy could not be made: " +
                   CodesDB->BackupFailure(),
               mtWarning, mbOk);
}
} // namespace

TfrmKeyroll::TfrmKeyroll(TComponent* owner) : TForm(owner) {
    Publish("mnuMainmenu", mnuMainmenu);
    Publish("mnuFile", mnuFile);
    Publish("mnuFiNew", mnuFiNew);
    Publish("mnuFiOpen", mnuFiOpen);
    Publish("miFiSep1", miFiSep1);
    Publish("miFiExit", miFiExit);
    Publish("miCdNew", miCdNew);
    Publish("miCdDelete", miCdDelete);
    Publish("miHelp", miHelp);
    Publish("miCode", miCode);
    Publish("lbCodes", lbCodes);
    Publish("gbCode", gbCode);
    Publish("edValue", edValue);
    Publish("btnCDNew", btnCDNew);
    Publish("btnCdDelete", btnCdDelete);
    Publish("edText", edText);
    Publish("btnCdCopyToClipboard", btnCdCopyToClipboard);
    Publish("olCodes", olCodes);
    Publish("miHlpHelpOnHelp", miHlpHelpOnHelp);
    Publish("miHlpIndex", miHlpIndex);
    Publish("miHlpHelp", miHlpHelp);
    Publish("miFiImport", miFiImport);
    Publish("miFiExport", miFiExport);
    Publish("miFiSep2", miFiSep2);
    Publish("miOptions", miOptions);
    Publish("miOptBackup", miOptBackup);
    Publish("miCdCopyToClipboard", miCdCopyToClipboard);
    Publish("miCdSep1", miCdSep1);
    Publish("DlgNew", DlgNew);
    Publish("DlgOpen", DlgOpen);

    Publish("frmKeyrollOnCreate", &TfrmKeyroll::frmKeyrollOnCreate);
    Publish("frmKeyrollOnSetupShow", &TfrmKeyroll::frmKeyrollOnSetupShow);
    Publish("frmKeyrollOnResize", &TfrmKeyroll::frmKeyrollOnResize);
    Publish("frmKeyrollOnDestroy", &TfrmKeyroll::frmKeyrollOnDestroy);
    Publish("edValueOnExit", &TfrmKeyroll::edValueOnExit);
    Publish("lbCodesOnItemFocus", &TfrmKeyroll::lbCodesOnItemFocus);
    Publish("olCodesOnItemFocus", &TfrmKeyroll::olCodesOnItemFocus);
    Publish("mnuFiOpenOnClick", &TfrmKeyroll::mnuFiOpenOnClick);
    Publish("mnuFiNewOnClick", &TfrmKeyroll::mnuFiNewOnClick);
    Publish("miFiExportOnClick", &TfrmKeyroll::miFiExportOnClick);
    Publish("miFiImportOnClick", &TfrmKeyroll::miFiImportOnClick);
    Publish("miOptBackupOnClick", &TfrmKeyroll::miOptBackupOnClick);
    Publish("miCdNewOnClick", &TfrmKeyroll::miCdNewOnClick);
    Publish("miCdDeleteOnClick", &TfrmKeyroll::miCdDeleteOnClick);
    Publish("miCdCopyToClipboardOnClick", &TfrmKeyroll::miCdCopyToClipboardOnClick);
    Publish("miHlpDBInfoOnClick", &TfrmKeyroll::miHlpDBInfoOnClick);
}

std::string TfrmKeyroll::CaptionText(const std::string& fileName) const {
    std::string caption = Application->Title + " V" + Application->VersionText();
    if (!fileName.empty()) caption += " - [" + DisplayName(fileName) + "]";
    // A file the user may read but not write: told before anything is changed.
    if (!fileName.empty() && CodesDB && CodesDB->ReadOnly()) caption += " (read-only: cannot be saved)";
    return caption;
}

void TfrmKeyroll::frmKeyrollOnCreate(TComponent*) {
    // The list is stretched over the empty outline at every resize: draw it on top,
    // and keep the hidden outline out of the Tab order.
    lbCodes->Widget()->raise();
    olCodes->Widget()->setFocusPolicy(Qt::NoFocus);
    // The name edit takes no more than an entry's name keeps, so what it shows is
    // what is stored.
    edValue->SetMaxLength(static_cast<int>(tcKRLDatabase::kNameLength));
    SetMinimumClientSize();
    CodesDB = new tcKRLDatabase();
    // Closing the window (also from the task bar or by a signal), a menu command and
    // going to another program leave the focus where it is: store what the edits hold.
    OnCloseQuery = [this](TComponent*, bool&) { StorePendingEdit(); };
    OnMenuCommand = [this](TComponent*) { StorePendingEdit(); };
    OnDeactivate = [this](TComponent*) { StorePendingEdit(); };
    CodesDB->ScrambleKeys = tKRLScrambleKeys::FromSettings(Application->ProgramIniFile());
    const TKeyrollCommandLine commandLine = ReadKeyrollCommandLine(Application->Parameters());
    if (!commandLine.FileName.empty()) OpenFile(commandLine.FileName, commandLine.Password);
}

void TfrmKeyroll::SetMinimumClientSize() {
    // Narrower than the form data make it, the right-hand button would slide over
    // the middle one; lower, the memo would vanish behind the buttons. The memo
    // keeps room for three lines.
    const int group = gbCode->Width(), groupHeight = gbCode->Height();
    const int buttonGap = btnCdDelete->Left() - (btnCDNew->Left() + btnCDNew->Width());
    const int copyMargin = group - (btnCdCopyToClipboard->Left() + btnCdCopyToClipboard->Width());
    const int minGroup =
        btnCdDelete->Left() + btnCdDelete->Width() + buttonGap + btnCdCopyToClipboard->Width() + copyMargin;
    const int memoTop = groupHeight - edText->Bottom() - edText->Height();
    const int minGroupHeight = memoTop + 3 * edValue->Height() + edText->Bottom();
    const int width = ClientWidth() - group + minGroup;
    const int height = ClientHeight() - groupHeight + minGroupHeight;
    Window()->setMinimumSize(width, height + Window()->MenuHeight());
}

void TfrmKeyroll::frmKeyrollOnSetupShow(TComponent*) {
    SetCaption(CaptionText(CodesDB->GetFileName()));
    const bool backup = Application->ProgramIniFile().ReadBool(kSection, kBackupKey, false);
    CodesDB->Backup = backup;
    miOptBackup->SetChecked(backup);
    ResetForm();
}

void TfrmKeyroll::frmKeyrollOnResize(TComponent*) {
    // Without a window manager nothing holds the window to its minimum size.
    QWidget* window = Window();
    const QSize least = window->size().expandedTo(window->minimumSize());
    if (least != window->size()) {
        window->resize(least);
        return;
    }
    olCodes->SetEnabled(false);
    edValue->SetWidth(edText->Width());
    lbCodes->SetHeight(gbCode->Height() - 7);
}

void TfrmKeyroll::frmKeyrollOnDestroy(TComponent*) {
    if (CodesDB) {
        // Every ending passes here, also one without a close of the window (Yes to
        // "Terminate program ?"): what is typed goes into the database first. A store
        // that fails is told, and the database is written all the same.
        Guarded([this] { StorePendingEdit(); });
        // The file is written here; a failed write is the user's to retry or give up.
        while (!CloseDatabaseAsking()) {
            const std::string text =
                SaveFailedText("Try again? No discards the changes.", "\n\nTry again? No discards them: they are lost.");
            if (MessageBox(text, mtError, mbYesNo) != mrYes) {
                CodesDB->DiscardDatabase();
                break;
            }
        }
        delete CodesDB;
        CodesDB = nullptr;
    }
    // Ended before it was first shown, the check mark never held the setting.
    if (WasShown()) Application->ProgramIniFile().WriteBool(kSection, kBackupKey, miOptBackup->Checked());
}

bool TfrmKeyroll::CloseDatabaseAsking() {
    const std::string fileName = CodesDB->GetFileName();
    if (CodesDB->CloseDatabase()) {
        TellMissingBackup(fileName);
        return true;
    }
    if (CodesDB->LastFailure() != tcKRLDatabase::tFailure::ChangedOnDisk) return false;
    // The file on disk is another program's now: it is replaced only on the user's
    // yes, and without an answer the window's entries go to a file of their own.
    const std::string question = DisplayName(fileName) +
                                 "\n\nwas changed by another program since it was opened. Replace it with the "
                                 "entries of this window?\n\nNo keeps it, and saves the entries of this window in a "
                                 "new file beside it.";
    if (MessageBox(question, mtConfirmation, mbYesNoDefaultNo) == mrYes) {
        if (!CodesDB->CloseReplacingChangedFile()) return false;
        TellMissingBackup(fileName);
        return true;
    }
    const std::string copy = CodesDB->CloseToNewFile();
    if (copy.empty()) return false;
    MessageBox("The entries of this window are saved in a new file:\n" + DisplayName(copy) + "\n\n" +
                   DisplayName(fileName) + "\nstays as the other program left it.",
               mtInformation, mbOk);
    return true;
}

void TfrmKeyroll::TellOpenFailure(const std::string& fileName) {
    switch (CodesDB->LastFailure()) {
    case tcKRLDatabase::tFailure::InUse:
        MessageBox("The database is open in another Keyroll window:\n" + DisplayName(fileName) +
                       "\n\nIt is not opened here. Close it there first.",
                   mtError, mbOk);
        break;
    case tcKRLDatabase::tFailure::UntrustedLink:
        MessageBox("The database is not opened:\n" + DisplayName(fileName) + "\n\n" + kUntrustedLinkText, mtError,
                   mbOk);
        break;
    default: MessageBox("Cannnot open database", mtError, mbOk); break;
    }
}

bool TfrmKeyroll::CloseDatabaseOrTell() {
    if (CloseDatabaseAsking()) return true;
    MessageBox(SaveFailedText("It stays open; nothing is lost.", " They stay open."), mtError, mbOk);
    return false;
}

void TfrmKeyroll::ClearView() {
    olCodes->Clear();
    lbCodes->Items().Clear();
    edText->Lines().Clear();
    edValue->SetText("");
}

bool TfrmKeyroll::EditPending() const {
    // Typing goes to the edit that holds the window's focus, also while another
    // window is active; a drop changes an edit that does not hold it.
    const QWidget* focus = Window()->focusWidget();
    return focus == edValue->Widget() || focus == edText->Widget() || edValue->Modified() || edText->Modified();
}

void TfrmKeyroll::StorePendingEdit() {
    if (!EditPending()) return;
    // The user is still typing: the edits go on showing what was typed, caret and
    // selection included, and the next store writes that again.
    const QScopedValueRollback<bool> keep(fKeepEdits, true);
    SaveCode();
}

void TfrmKeyroll::OpenFile(const std::string& FileName, const std::string& Password) {
    CodesDB->ListBox = &lbCodes->Items();
    const bool wasOpen = !CodesDB->GetFileName().empty();
    std::string fileName = FileName;
    if (FileExists(fileName)) {
        // Close before asking: a database that cannot be written stays open and shown.
        if (!CloseDatabaseOrTell()) return;
        const std::string password = Password.empty() ? ExecutePasswordDialog(this) : Password;
        // The program ended while the dialog asked: no password was given, nothing opens.
        if (Application->Terminated()) {
            fDBOpen = false;
            ClearView();
            SetCaption(CaptionText(""));
            return;
        }
        fDBOpen = CodesDB->OpenDatabase(fileName, password);
        if (!fDBOpen) TellOpenFailure(fileName);
    } else {
        // A name that does not exist opens nothing; an open database stays as it is.
        if (wasOpen) return;
        fDBOpen = false;
        // A link that leads nowhere is there, but cannot be opened.
        if (IsLinkToNothing(fileName)) MessageBox("Cannnot open database", mtError, mbOk);
    }
    ClearView();
    if (fDBOpen)
        CodesDB->FillList();
    else
        fileName.clear();
    SetCaption(CaptionText(fileName));
}

void TfrmKeyroll::ResetForm() {
    Application->Log().Add("ResetForm");
    const bool open = !CodesDB->GetFileName().empty();
    miCdNew->SetEnabled(open);
    miCdDelete->SetEnabled(open);
    olCodes->SetEnabled(open);
    lbCodes->SetEnabled(open);
    gbCode->SetEnabled(open);
    btnCDNew->SetEnabled(open);
    const bool hasItems = open && lbCodes->Items().Count() > 0;
    btnCdDelete->SetEnabled(hasItems);
    btnCdCopyToClipboard->SetEnabled(hasItems);
    const bool selected = open && lbCodes->ItemIndex() >= 0;
    edValue->SetEnabled(selected);
    edText->SetEnabled(selected);
}

void TfrmKeyroll::lbCodesOnItemFocus(TComponent*, std::int32_t Index) {
    fCodeText = lbCodes->Items().Get(Index);
    fCodeRow = static_cast<std::int32_t>(lbCodes->Items().GetObject(Index));
    CodesDB->ReadCode(fCodeRow);
    // Shown anew in the shape it is stored in (an empty line as one blank, a long
    // line in several, a name cut), a text would no longer fit the caret's place.
    if (!fKeepEdits) {
        edValue->SetText(fCodeText);
        edText->Lines().Clear();
        edText->Lines().Assign(CodesDB->CodeText);
    }
    ResetForm();
}

void TfrmKeyroll::olCodesOnItemFocus(TComponent*, std::int32_t) {}

void TfrmKeyroll::edValueOnExit(TComponent*) { SaveCode(); }

std::int32_t TfrmKeyroll::SaveCode() {
    // Nothing selected, or the list is what a closed database left: nothing to store.
    if (lbCodes->ItemIndex() < 0 || CodesDB->GetFileName().empty()) return -1;
    fCodeText = edValue->Text().substr(0, kMaxName);
    if (fCodeRow < 0)
        CodesDB->CodeID = 0;
    else
        CodesDB->ReadCode(fCodeRow);
    CodesDB->CodeName = fCodeText;
    CodesDB->CodeText.Clear();
    TStrings& lines = edText->Lines();
    for (int i = 0; i < lines.Count(); ++i) CodesDB->CodeText.Add(lines.Get(i));
    const std::int32_t row = CodesDB->WriteCode(fCodeRow);
    // The refilled list is found again by the entry's row: names repeat, are
    // stored cut and move when sorted, rows do not.
    SelectRow(row);
    edValue->SetModified(false);
    edText->SetModified(false);
    return row;
}

void TfrmKeyroll::SelectRow(std::int32_t row) {
    TStrings& items = lbCodes->Items();
    for (int i = 0; i < items.Count(); ++i)
        if (items.GetObject(i) == row) {
            lbCodes->SetItemIndex(i);
            return;
        }
}

void TfrmKeyroll::miCdNewOnClick(TComponent*) {
    const int n = lbCodes->Items().Count() + 1;
    fCodeText = "<New Item " + std::to_string(n) + ">";
    // Through the codes database, which then puts the stored entry in its stead.
    const int position = CodesDB->AddPendingItem(fCodeText, -n);
    lbCodes->SetItemIndex(position);
    // Storing refills the list with every item's row and selects the new entry's.
    SaveCode();
    ResetForm();
    edText->Lines().Clear();
}

void TfrmKeyroll::miCdDeleteOnClick(TComponent*) {
    if (MessageBox("Do you really want to delete the code?", mtConfirmation, mbYesNo) == mrNo) return;
    const int position = lbCodes->ItemIndex();
    if (position < 0) return;
    const std::int32_t row = fCodeRow;
    // The codes database takes a stored entry's item out with the entry; any other
    // item (one never stored, or a list it no longer keeps) goes here.
    if (row >= 0) CodesDB->DeleteCode(row);
    TStrings& items = lbCodes->Items();
    if (position < items.Count() && items.GetObject(position) == row) items.Delete(position);
    // The item that takes the deleted one's place is shown, so the edits never
    // stand beside an entry that is not theirs.
    edValue->SetText("");
    edText->Lines().Clear();
    if (position < lbCodes->Items().Count()) lbCodes->SetItemIndex(position);
    ResetForm();
}

void TfrmKeyroll::miCdCopyToClipboardOnClick(TComponent*) {
    // The memo of no selected entry holds nothing of the database's.
    if (lbCodes->ItemIndex() < 0) return;
    TClipboard& clipboard = Clipboard();
    if (!clipboard.Open(this)) return;
    clipboard.Empty();
    clipboard.SetText(edText->Text());
    clipboard.Close();
    MessageBox("The text is copy to the clipboard", mtInformation, mbOk);
}

void TfrmKeyroll::miOptBackupOnClick(TComponent*) {
    miOptBackup->SetChecked(!miOptBackup->Checked());
    CodesDB->Backup = miOptBackup->Checked();
}

void TfrmKeyroll::mnuFiOpenOnClick(TComponent*) {
    const std::string current = CodesDB->GetFileName();
    DlgOpen->FileName = current;
    if (DlgOpen->Execute() && DlgOpen->FileName != current) {
        // A typed name may name nothing; the open database then stays as it is.
        if (FileExists(DlgOpen->FileName))
            OpenFile(DlgOpen->FileName, "");
        else if (IsLinkToNothing(DlgOpen->FileName))
            MessageBox("Cannnot open database", mtError, mbOk);
        else
            MessageBox("File not found:\n" + DisplayName(DlgOpen->FileName), mtError, mbOk);
    }
    ResetForm();
}

void TfrmKeyroll::mnuFiNewOnClick(TComponent*) {
    if (!DlgNew->Execute()) return;
    if (!CloseDatabaseOrTell()) {
        ResetForm();
        return;
    }
    // No database is open now: show none.
    ClearView();
    SetCaption(CaptionText(""));
    const std::string fileName = DlgNew->FileName;
    if (!FileExists(fileName) || MessageBox("Overwrite File?", mtConfirmation, mbYesNo) == mrYes) {
        const std::string password = ExecuteNewPasswordDialog(this);
        // No password: the program ended before one was confirmed; nothing is made.
        if (password.empty()) {
            ResetForm();
            return;
        }
        // A file another window has open, or a link another user planted, is not
        // replaced: say so, and open nothing.
        if (!CodesDB->CreateDatabase(fileName, password) &&
            (CodesDB->LastFailure() == tcKRLDatabase::tFailure::InUse ||
             CodesDB->LastFailure() == tcKRLDatabase::tFailure::UntrustedLink)) {
            TellOpenFailure(fileName);
            ResetForm();
            return;
        }
        if (CloseDatabaseOrTell()) {
            OpenFile(fileName, password);
        } else {
            // The new database could not be written: it stays open, and is shown.
            CodesDB->ListBox = &lbCodes->Items();
            CodesDB->FillList();
            SetCaption(CaptionText(fileName));
        }
    }
    ResetForm();
}

void TfrmKeyroll::miFiExportOnClick(TComponent*) {
    RunExpImportCommand(this, kExport);
    ResetForm();
}

void TfrmKeyroll::miFiImportOnClick(TComponent*) {
    RunExpImportCommand(this, kImport);
    // The entries shown before may be gone: nothing is selected until the user picks one.
    if (!CodesDB->GetFileName().empty()) CodesDB->FillList();
    edValue->SetText("");
    edText->Lines().Clear();
    ResetForm();
}

void TfrmKeyroll::miHlpDBInfoOnClick(TComponent*) { ExecuteInfoDialog(this, CodesDB->DB.get()); }

void uKeyrollInitialization() {
    RegisterFormData(kKeyrollFormData);
    RegisterClasses<TfrmKeyroll, TListBox, TMainMenu, TMenuItem, TSaveDialog, TOpenDialog, TGroupBox, TEdit, TBitBtn,
                    TMemo, TOutline>();
}

} // namespace kr
