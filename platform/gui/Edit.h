#pragma once

#include "Control.h"

namespace kr {

// A one-line entry. OnKeyPress sees a key's character before the entry inserts
// it; OnScan sees a key that produces no character (cursor keys, F keys, Shift)
// before the entry handles it; OnExit runs when the focus moves to another control;
// OnChange after every change of the text.
// The text is code page 850: a character it lacks is refused (typing it does
// nothing; a paste, by keys, menu, middle button or drop, that holds one says
// which). Typing stops at MaxLength, and a paste, drop or input method's commit
// that would pass it is refused whole and says so. A line break that comes in
// becomes the space the entry shows. A masked entry cannot show what it refuses,
// so it takes every character, and TextStorable says whether its text can be kept
// as typed.
class TEdit : public TControl {
public:
    static constexpr const char* kClassName = "TEdit";
    static constexpr int kDefaultMaxLength = 255;

    explicit TEdit(TComponent* owner);

    std::string Text() const;
    void SetText(const std::string& text);
    // Masked entry: the text shows as placeholders.
    bool Unreadable() const { return unreadable_; }
    void SetUnreadable(bool unreadable);
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int maxLength);
    bool TextStorable() const;
    // Changed by the user since the program last set the text.
    bool Modified() const;
    void SetModified(bool modified);
    // The caret's place, in characters from the start.
    int SelStart() const;
    void SetSelStart(int position);

    TNotifyEvent OnExit;
    TNotifyEvent OnChange;
    TKeyPressEvent OnKeyPress;
    TScanEvent OnScan;

    bool SetProperty(const std::string& name, const TPropValue& value) override;
    bool BindEvent(const std::string& name, const std::any& handler) override;

private:
    bool unreadable_ = false;
    int maxLength_ = kDefaultMaxLength;
};

// Shared by the one-line and the multi-line entry: whether a focus loss is a move
// to another control of the window (not a menu, a popup or another window).
bool IsFocusMoveWithinWindow(const class QEvent* event);

} // namespace kr
