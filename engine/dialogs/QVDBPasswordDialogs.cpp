/*
 * Builds the database's two password dialogs and the functions that run them; both dialogs use the
 * same small helpers for caption, labels, masked entries and the OK button. In the new-password
 * dialog, key, scan and change events from either entry feed EditKeyPress or EditChange, which
 * enable or disable OK. CloseQuery makes the final check on the texts actually entered, so OK's
 * state alone decides nothing. The Execute functions create the dialog under Owner, run it modally
 * and answer the bounded text of the (first) entry, or the empty text when ShowModal returns
 * mrNone.
 */
#include "QVDBPasswordDialogs.h"

#include "platform/core/BoundedString.h"
#include "platform/gui/Application.h"
#include "platform/gui/Label.h"

#include <QLabel>

namespace kr {

namespace {
// Both dialogs: the caption, the system dialog colour, black text.
void SetAppearance(TDialog& dialog, const char* what, int clientWidth, int clientHeight) {
    // The suffix follows the program's name, so " / Database password" gives the program name with
    // that text behind it.
    dialog.SetCaption(ApplicationProgramName() + what);
    dialog.SetColor(0x8000001Au);
    dialog.SetClientSize(clientWidth, clientHeight);
    dialog.SetPenColor(0);
}

TLabel* NewLabel(TDialog& dialog, const char* caption, int left, int bottom, int width, int height) {
    TLabel* label = NewControl<TLabel>(&dialog, &dialog, left, bottom, width, height);
    label->SetCaption(caption);
    return label;
}

TEdit* NewMaskedEdit(TDialog& dialog, int left, int bottom, int width, int height) {
    TEdit* edit = NewControl<TEdit>(&dialog, &dialog, left, bottom, width, height);
    edit->SetUnreadable(true);
    return edit;
}

TBitBtn* NewOkButton(TDialog& dialog, int left, int bottom, int width, int height) {
    TBitBtn* button = NewControl<TBitBtn>(&dialog, &dialog, left, bottom, width, height);
    button->SetKind(bkOK);
    return button;
}
} // namespace

void tcQVDBPasswordDialog::SetupControls() {
    TDialog::SetupComponent();
    SetAppearance(*this, " / Database password", 300, 90);
    NewLabel(*this, "Password:", 10, 50, 70, 20);
    PasswordEdit = NewMaskedEdit(*this, 90, 50, 200, 20);
    OkButton = NewOkButton(*this, 200, 10, 90, 30);
}

std::string tcQVDBPasswordDialog::GetPassword() const { return Bounded(PasswordEdit->Text()); }

void tcQVDBNewPasswordDialog::SetupControls() {
    // As in the other dialog, the override replaces the base setup, so the base SetupComponent is
    // called first.
    TDialog::SetupComponent();
    SetAppearance(*this, " / Database new password", 340, 110);
    // Every way of closing, whether by OK or the window's own close, passes through CloseQuery, so
    // a mismatch cannot get past by avoiding the OK button.
    OnCloseQuery = [this](TComponent* sender, bool& canClose) { CloseQuery(sender, canClose); };
    // Both entries get the same three handlers, which tell the entries apart by Sender.
    const auto bindKeys = [this](TEdit* edit) {
        edit->OnKeyPress = [this](TComponent* sender, char& key) { EditKeyPress(sender, key); };
        edit->OnScan = [this](TComponent* sender, TKeyCode& code) { EditScan(sender, code); };
        edit->OnChange = [this](TComponent* sender) { EditChange(sender); };
    };
    NewLabel(*this, "Password:", 10, 80, 70, 20);
    PasswordEdit = NewMaskedEdit(*this, 130, 80, 200, 20);
    bindKeys(PasswordEdit);
    NewLabel(*this, "Confirm Password:", 10, 50, 110, 20);
    ConfirmEdit = NewMaskedEdit(*this, 130, 50, 200, 20);
    bindKeys(ConfirmEdit);
    OkButton = NewOkButton(*this, 200, 10, 90, 30);
    // OK starts disabled because both entries start empty and PasswordsMatch rejects empty texts.
    OkButton->SetEnabled(false);
    // In the free corner beside OK, shown only when needed.
    CharsetNote = NewLabel(*this, "A character typed cannot be stored.", 10, 10, 185, 30);
    // Word wrap is set on the underlying QLabel, so the sentence breaks inside its 185-by-30 box,
    // which ends at 195, left of OK at 200.
    static_cast<QLabel*>(CharsetNote->Widget())->setWordWrap(true);
    // The note stays hidden until EditChange finds an entry that cannot be stored.
    CharsetNote->Widget()->hide();
}

bool tcQVDBNewPasswordDialog::EntriesStorable() const {
    return PasswordEdit->TextStorable() && ConfirmEdit->TextStorable();
}

void tcQVDBNewPasswordDialog::EditChange(TComponent*) {
    // This runs after the text has changed, so it sees the real texts. It only ever disables OK: a
    // storable text may still not match, so enabling is left to EditKeyPress.
    const bool storable = EntriesStorable();
    CharsetNote->Widget()->setVisible(!storable);
    if (!storable) OkButton->SetEnabled(false);
}

std::string tcQVDBNewPasswordDialog::GetPassword() const { return Bounded(PasswordEdit->Text()); }

bool tcQVDBNewPasswordDialog::PasswordsMatch(const std::string& First, const std::string& Second) {
    // Both texts are bounded before the comparison, and letter case counts: "abc" and "abc" match,
    // "abc" and "ABC" do not, and two empty texts do not.
    const std::string first = Bounded(First), second = Bounded(Second);
    return !first.empty() && !second.empty() && first == second;
}

void tcQVDBNewPasswordDialog::CloseQuery(TComponent*, bool& CanClose) {
    // The decision rests on the entries as they stand, not on what EditKeyPress foresaw.
    CanClose = EntriesStorable() && PasswordsMatch(PasswordEdit->Text(), ConfirmEdit->Text());
}

void tcQVDBNewPasswordDialog::EditKeyPress(TComponent* Sender, char& Key) {
    // The key is added only to the sender's copy. With "ab" in the password entry and "abc" in the
    // confirm entry, typing "c" in the first compares "abc" with "abc" and enables OK.
    std::string first = PasswordEdit->Text(), second = ConfirmEdit->Text();
    if (Sender == PasswordEdit) first += Key;
    if (Sender == ConfirmEdit) second += Key;
    OkButton->SetEnabled(EntriesStorable() && PasswordsMatch(first, second));
}

void tcQVDBNewPasswordDialog::EditScan(TComponent* Sender, TKeyCode&) {
    // The zero byte lengthens the sender's text by one byte the other text lacks, so such a key
    // leaves OK disabled.
    char none = 0;
    EditKeyPress(Sender, none);
}

std::string ExecutePasswordDialog(TComponent* Owner) {
    TOwnedPtr<tcQVDBPasswordDialog> dialog(CreateComponent<tcQVDBPasswordDialog>(Owner));
    // However the user closed it, it answers what was typed; one that never closed
    // (the program ended around it) was answered by nobody.
    if (dialog->ShowModal() == mrNone) return {};
    return dialog->GetPassword();
}

std::string ExecuteNewPasswordDialog(TComponent* Owner) {
    TOwnedPtr<tcQVDBNewPasswordDialog> dialog(CreateComponent<tcQVDBNewPasswordDialog>(Owner));
    // A dialog that never closed (the program ended around it) has confirmed nothing.
    if (dialog->ShowModal() == mrNone) return {};
    return dialog->GetPassword();
}

} // namespace kr
