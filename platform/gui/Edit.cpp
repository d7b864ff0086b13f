#include "Edit.h"

#include "EventGuard.h"
#include "EventHook.h"
#include "KeyCodes.h"
#include "MessageBox.h"
#include "WidgetText.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QValidator>

namespace kr {

bool IsFocusMoveWithinWindow(const QEvent* event) {
    const auto reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
           reason != Qt::MenuBarFocusReason;
}

namespace {
// The last guard: nothing that passes by the checks below gets in unseen, and a
// line break that does becomes the space the entry shows.
class StorableText : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override {
        if (!FirstUnstorable(input).isEmpty()) return Invalid;
        const QString before = OneLine(input.left(pos));
        input = before + OneLine(input.mid(pos));
        pos = static_cast<int>(before.size());
        return Acceptable;
    }
};

// Every way of pasting (Ctrl+V, the context menu, the middle button's selection, a
// drop) says why it refuses a text, as typing cannot, and puts in a line break as
// the space the entry shows, so that what it shows is what it holds.
class EditWidget : public QLineEdit {
public:
    bool checksPaste = true;  // a masked entry takes every character

    // Why the entry does not take `text` in place of `replaced` of its characters;
    // empty when it does.
    QString Refusal(const QString& text, qsizetype replaced) const {
        return PasteRefusal(OneLine(text), this->text().size(), replaced, maxLength());
    }
    void PasteFrom(QClipboard::Mode mode) {
        if (isReadOnly()) return;
        if (!checksPaste) {
            QLineEdit::paste();
            return;
        }
        const QString text = QGuiApplication::clipboard()->text(mode);
        const QString reason = Refusal(text, selectedText().size());
        if (!reason.isEmpty()) {
            ShowMessageBox(reason, mtError, mbOk);
            return;
        }
        if (!text.isEmpty()) insert(OneLine(text));
    }

protected:
    // An input method's commit that does not fit is refused whole rather than cut.
    void inputMethodEvent(QInputMethodEvent* e) override {
        const auto pass = [this](QInputMethodEvent* event) { QLineEdit::inputMethodEvent(event); };
        if (!checksPaste) return pass(e);
        JudgeInputMethodEvent(e, text().size(), selectedText().size(), maxLength(), pass);
    }
    void contextMenuEvent(QContextMenuEvent* e) override {
        QMenu* menu = createStandardContextMenu();
        // Its Paste is the one entry bound to paste() (by name, as Qt binds it).
        for (QAction* action : menu->actions())
            if (QObject::disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
                QObject::connect(action, &QAction::triggered, this, [this] { PasteFrom(QClipboard::Clipboard); });
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::MiddleButton && !isReadOnly() && checksPaste &&
            QGuiApplication::clipboard()->supportsSelection()) {
            deselect();  // the selection's text goes in where the button was pressed
            PasteFrom(QClipboard::Selection);
            e->accept();
            return;
        }
        QLineEdit::mouseReleaseEvent(e);
    }
    // The entry drags its text as a copy only: a drop goes in beside the selection.
    void dragEnterEvent(QDragEnterEvent* e) override {
        QLineEdit::dragEnterEvent(e);
        AnswerDrag(e);
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        QLineEdit::dragMoveEvent(e);
        AnswerDrag(e);
    }
    void AnswerDrag(QDragMoveEvent* e) {
        if (checksPaste && e->mimeData()->hasText() && !Refusal(e->mimeData()->text(), 0).isEmpty())
            KeepDragSource(e);
    }
    void dropEvent(QDropEvent* e) override {
        const QString text = e->mimeData()->text();
        const QString reason = checksPaste ? Refusal(text, 0) : QString();
        if (!reason.isEmpty()) {
            QDragLeaveEvent leave;  // takes the drop caret away
            QLineEdit::dragLeaveEvent(&leave);
            RefuseDrop(e, this, reason);
            return;
        }
        if (!checksPaste || OneLine(text) == text) {
            QLineEdit::dropEvent(e);
            return;
        }
        // The same drop with its line breaks made spaces, answered as that one is.
        QMimeData line;
        line.setText(OneLine(text));
        QDropEvent drop(e->position(), e->possibleActions(), &line, e->buttons(), e->modifiers());
        drop.setDropAction(e->dropAction());
        QLineEdit::dropEvent(&drop);
        e->setDropAction(drop.dropAction());
        e->setAccepted(drop.isAccepted());
    }
};
} // namespace

TEdit::TEdit(TComponent* owner) : TControl(owner) {
    auto* edit = new EditWidget();
    edit->setMaxLength(maxLength_);
    edit->setValidator(new StorableText(edit));
    QObject::connect(edit, &QLineEdit::textChanged, [this] {
        if (OnChange) Guarded([this] { OnChange(this); });
    });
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
        if (isChar && !FirstUnstorable(text).isEmpty()) return !unreadable_;
        if (key->matches(QKeySequence::Paste) && !unreadable_) {
            edit->PasteFrom(QClipboard::Clipboard);
            return true;
        }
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

bool TEdit::TextStorable() const { return FirstUnstorable(static_cast<QLineEdit*>(Widget())->text()).isEmpty(); }

std::string TEdit::Text() const { return FromQt(static_cast<QLineEdit*>(Widget())->text()); }

void TEdit::SetText(const std::string& text) { static_cast<QLineEdit*>(Widget())->setText(ToQt(text)); }

bool TEdit::Modified() const { return static_cast<QLineEdit*>(Widget())->isModified(); }

void TEdit::SetModified(bool modified) { static_cast<QLineEdit*>(Widget())->setModified(modified); }

int TEdit::SelStart() const { return static_cast<QLineEdit*>(Widget())->cursorPosition(); }

void TEdit::SetSelStart(int position) { static_cast<QLineEdit*>(Widget())->setCursorPosition(position); }

void TEdit::SetUnreadable(bool unreadable) {
    unreadable_ = unreadable;
    auto* edit = static_cast<EditWidget*>(Widget());
    edit->setEchoMode(unreadable ? QLineEdit::Password : QLineEdit::Normal);
    edit->checksPaste = !unreadable;
    edit->setValidator(unreadable ? nullptr : new StorableText(edit));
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
    else if (name == "OnChange") BindHandler(OnChange, handler, name);
    else return TControl::BindEvent(name, handler);
    return true;
}

} // namespace kr
