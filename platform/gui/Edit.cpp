#include "Edit.h"

#include "EventGuard.h"
#include "EventHook.h"
#include "KeyCodes.h"
#include "WidgetText.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace kr {

bool IsFocusMoveWithinWindow(const QEvent* event) {
    const auto reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

TEdit::TEdit(TComponent* owner) : TControl(owner) {
    auto* edit = new QLineEdit();
    edit->setMaxLength(maxLength_);
    SetWidget(edit);
    SetBounds(0, 0, 121, 20);
    new EventHook(edit, [this, edit](QEvent* e) {
        if (e->type() == QEvent::FocusOut) {
            if (OnExit && IsFocusMoveWithinWindow(e)) Guarded([this] { OnExit(this); });
            return false;
        }
        if (e->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        const QString text = key->text();
        const bool isChar = !text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F;
        if (isChar) {
            if (!OnKeyPress) return false;
            const std::string cp = FromQt(text);
            char ch = cp.empty() ? '?' : cp[0];
            const char typed = ch;
            Guarded([&] { OnKeyPress(this, ch); });
            if (ch == 0) return true;
            if (ch == typed) return false;
            edit->insert(ToQt(std::string(1, ch)));
            return true;
        }
        // Enter belongs to the dialog: it presses the default button and edits nothing.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) return false;
        if (!OnScan) return false;
        TKeyCode code = KeyEventToKeyCode(*key);
        Guarded([&] { OnScan(this, code); });
        return code == 0;
    });
}

std::string TEdit::Text() const { return FromQt(static_cast<QLineEdit*>(Widget())->text()); }

void TEdit::SetText(const std::string& text) { static_cast<QLineEdit*>(Widget())->setText(ToQt(text)); }

void TEdit::SetUnreadable(bool unreadable) {
    unreadable_ = unreadable;
    static_cast<QLineEdit*>(Widget())->setEchoMode(unreadable ? QLineEdit::Password : QLineEdit::Normal);
}

void TEdit::SetMaxLength(int maxLength) {
    maxLength_ = maxLength;
    static_cast<QLineEdit*>(Widget())->setMaxLength(maxLength > 0 ? maxLength : 32767);
}

bool TEdit::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "Text") SetText(PropString(value));
    else if (name == "Unreadable") SetUnreadable(PropBool(value));
    else if (name == "MaxLength") SetMaxLength(static_cast<int>(PropInt(value)));
    else return TControl::SetProperty(name, value);
    return true;
}

bool TEdit::BindEvent(const std::string& name, const std::any& handler) {
    if (name == "OnExit") BindHandler(OnExit, handler, name);
    else if (name == "OnKeyPress") BindHandler(OnKeyPress, handler, name);
    else if (name == "OnScan") BindHandler(OnScan, handler, name);
    else return TControl::BindEvent(name, handler);
    return true;
}

} // namespace kr
