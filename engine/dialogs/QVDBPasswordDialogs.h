#pragma once

#include "platform/gui/Buttons.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Label.h"

#include <string>

namespace kr {

// Asks once for the password of an existing database. No Cancel: however it is
// closed, the caller gets what the entry holds.
class tcQVDBPasswordDialog : public TDialog {
public:
    static constexpr const char* kClassName = "tcQVDBPasswordDialog";

    explicit tcQVDBPasswordDialog(TComponent* owner) : TDialog(owner) {}

    TBitBtn* OkButton = nullptr;
    TEdit* PasswordEdit = nullptr;

    // The entry's text, at most 255 characters.
    std::string GetPassword() const;

protected:
    void SetupComponent() override { SetupControls(); }

private:
    void SetupControls();
};

// Asks for a new password twice. OK is enabled while the two entries match (as
// the keys are typed), and the dialog closes only when they are equal and not empty.
// A password the database could not store as typed (a character that code page
// 850 lacks) never matches: a note says why, so that no file is ever made with a
// password other than the one typed.
class tcQVDBNewPasswordDialog : public TDialog {
public:
    static constexpr const char* kClassName = "tcQVDBNewPasswordDialog";

    explicit tcQVDBNewPasswordDialog(TComponent* owner) : TDialog(owner) {}

    TBitBtn* OkButton = nullptr;
    TEdit* PasswordEdit = nullptr;
    TEdit* ConfirmEdit = nullptr;
    TLabel* CharsetNote = nullptr;

    // The first entry's text, at most 255 characters.
    std::string GetPassword() const;
    // Both at least one character long and equal, letter case counting.
    static bool PasswordsMatch(const std::string& First, const std::string& Second);

    void CloseQuery(TComponent* Sender, bool& CanClose);
    // The key's character is not in the entry yet: judge the texts as they will be.
    void EditKeyPress(TComponent* Sender, char& Key);
    // A key without a character counts as the character 0, which matches nothing.
    void EditScan(TComponent* Sender, TKeyCode& KeyCode);
    // Shows the note while an entry holds a character that cannot be stored.
    void EditChange(TComponent* Sender);

protected:
    void SetupComponent() override { SetupControls(); }

private:
    void SetupControls();
    bool EntriesStorable() const;
};

// Each creates its dialog owned by Owner, shows it modally, destroys it and
// answers the (first) entry's text; how the dialog was closed is not looked at.
// The new-password dialog closes only once its entries match. When the program
// ends while either is open, it answers the empty text: no password was given.
std::string ExecutePasswordDialog(TComponent* Owner);
std::string ExecuteNewPasswordDialog(TComponent* Owner);

} // namespace kr
