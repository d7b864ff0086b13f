/*
 * Provides a multi-line text control on a QPlainTextEdit subclass that checks typed keys, composed
 * input, pastes and drops against the code page and the length limit, refusing with a message or
 * by doing nothing. TMemo exposes the widget's text, caret, modified flag and limit, and raises
 * OnExit on a focus-out. TMemoLines presents the text as lines: each access splits the current
 * text again, and each change joins the lines and sets the whole text back.
 */
#include "Memo.h"

#include "Edit.h"
#include "EventGuard.h"
#include "EventHook.h"
#include "MessageBox.h"
#include "WidgetText.h"

#include "platform/core/Text.h"

#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

#include <algorithm>

namespace kr {

namespace {
// Keys, input-method text, pastes and drops each pass a check here. Text set through
// TMemo::SetText goes straight to setPlainText and meets none of these checks.
class MemoWidget : public QPlainTextEdit {
public:
    int maxLength = 0;

protected:
    // The document counts a closing paragraph separator, so an empty memo has characterCount 1 and
    // Length 0.
    qsizetype Length() const { return document()->characterCount() - 1; }
    qsizetype Selected() const { return textCursor().selectedText().size(); }
    void keyPressEvent(QKeyEvent* e) override {
        const bool lineBreak = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // With Ctrl a key is a command (select all, undo), also where it has a letter.
        const bool command = (e->modifiers() & ~Qt::ShiftModifier) == Qt::ControlModifier;
        // A Tab is a character of the text like any other.
        const bool tab = e->key() == Qt::Key_Tab && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // Control characters below 0x20 and DEL insert nothing and skip the limit test. Ctrl
        // together with Alt is not a command, so a character typed with both is measured.
        const bool inserts = lineBreak || tab ||
                             (!command && !e->text().isEmpty() && e->text().at(0).unicode() >= 0x20 &&
                              e->text().at(0).unicode() != 0x7F);
        // A key the text cannot take does nothing: a character its code page lacks,
        // or one more than the limit.
        const QString typed = lineBreak ? QStringLiteral("\n") : tab ? QStringLiteral("\t") : e->text();
        // The limit test uses what the key adds, so Return or Enter counts as one '\n'. The
        // storability test looks at the key's text even when the key inserts nothing.
        if (!FirstUnstorable(e->text()).isEmpty() || (inserts && !EntryTakes(typed, Length(), Selected(), maxLength))) {
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void inputMethodEvent(QInputMethodEvent* e) override {
        JudgeInputMethodEvent(e, Length(), Selected(), maxLength,
                              [this](QInputMethodEvent* event) { QPlainTextEdit::inputMethodEvent(event); });
    }
    // Copied or dragged out, the selection keeps its no-break spaces.
    QMimeData* createMimeDataFromSelection() const override {
        auto* data = new QMimeData();
        data->setText(RawPlainText(textCursor().selectedText()));
        return data;
    }
    // Why a text cannot go in; empty when it fits. A paste replaces the selection;
    // a drop goes in beside it, unless it moves the selection itself.
    QString Refusal(const QString& text, bool replacesSelection = true) const {
        // When nothing is replaced the selection counts 0, so a drop beside a selection gets no
        // credit for the selected characters.
        return PasteRefusal(text, Length(), replacesSelection ? Selected() : 0, maxLength);
    }
    bool MovesOwnText(const QDropEvent* e) const {
        // A move of the memo's own selection takes that selection out, so its length is counted as
        // freed.
        return (e->source() == this || e->source() == viewport()) && e->dropAction() == Qt::MoveAction;
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        QPlainTextEdit::dragEnterEvent(e);
        // Runs after the base handler, so the answer for a refused text is the last one given.
        AnswerDrag(e);
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        QPlainTextEdit::dragMoveEvent(e);
        AnswerDrag(e);
    }
    void AnswerDrag(QDragMoveEvent* e) {
        if (e->mimeData()->hasText() && !Refusal(e->mimeData()->text(), MovesOwnText(e)).isEmpty()) KeepDragSource(e);
    }
    // Every paste (Ctrl+V, the context menu, the middle button's selection) and
    // every drop comes here.
    void insertFromMimeData(const QMimeData* source) override {
        if (!source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        const QString reason = Refusal(source->text());
        if (!reason.isEmpty()) {
            // A refusal shows its reason in an error box and inserts nothing, not even the part
            // that would fit.
            ShowMessageBox(reason, mtError, mbOk);
            return;
        }
        insertPlainText(source->text());
    }
    void dropEvent(QDropEvent* e) override {
        const QString reason = e->mimeData()->hasText() ? Refusal(e->mimeData()->text(), MovesOwnText(e)) : QString();
        if (reason.isEmpty()) {
            QPlainTextEdit::dropEvent(e);
            return;
        }
        QDragLeaveEvent leave;  // takes the drop caret away
        QPlainTextEdit::dragLeaveEvent(&leave);
        RefuseDrop(e, this, reason);
    }
};
} // namespace

TMemo::TMemo(TComponent* owner) : TControl(owner), lines_(std::make_unique<TMemoLines>(*this)) {
    auto* memo = new MemoWidget();
    SetWidget(memo);
    SetBounds(0, 0, 185, 89);
    new EventHook(memo, [this](QEvent* e) {
        // The hook answers false, so the widget still handles the focus-out itself. OnExit runs
        // through Guarded, and only when IsFocusMoveWithinWindow holds.
        if (e->type() == QEvent::FocusOut && OnExit && IsFocusMoveWithinWindow(e)) Guarded([this] { OnExit(this); });
        return false;
    });
}

bool TMemo::Modified() const { return static_cast<QPlainTextEdit*>(Widget())->document()->isModified(); }

void TMemo::SetModified(bool modified) {
    static_cast<QPlainTextEdit*>(Widget())->document()->setModified(modified);
}

int TMemo::SelStart() const { return static_cast<QPlainTextEdit*>(Widget())->textCursor().position(); }

void TMemo::SetSelStart(int position) {
    auto* memo = static_cast<QPlainTextEdit*>(Widget());
    QTextCursor caret = memo->textCursor();
    // Positions run from 0 to the text length. For "abc" characterCount is 4, so 7 becomes 3.
    // Setting the position also drops any selection.
    caret.setPosition(std::clamp(position, 0, static_cast<int>(memo->document()->characterCount()) - 1));
    memo->setTextCursor(caret);
}

std::string TMemo::Text() const { return FromQt(RawPlainText(*static_cast<QPlainTextEdit*>(Widget())->document())); }

void TMemo::SetText(const std::string& text) { static_cast<QPlainTextEdit*>(Widget())->setPlainText(ToQt(text)); }

int TMemo::MaxLength() const { return static_cast<MemoWidget*>(Widget())->maxLength; }

void TMemo::SetMaxLength(int maxLength) { static_cast<MemoWidget*>(Widget())->maxLength = maxLength; }

bool TMemo::SetProperty(const std::string& name, const TPropValue& value) {
    if (name == "MaxLength") SetMaxLength(static_cast<int>(PropInt(value)));
    else if (name == "Lines") {
        TStringList lines;
        for (const auto& l : PropStrings(value)) lines.Add(l);
        lines_->Assign(lines);
    } else return TControl::SetProperty(name, value);
    return true;
}

bool TMemo::BindEvent(const std::string& name, const std::any& handler) {
    if (name != "OnExit") return TControl::BindEvent(name, handler);
    BindHandler(OnExit, handler, name);
    return true;
}

// One line per line break of the widget's text, a last empty line included; an
// empty text has no lines.
TStringList TMemoLines::Read() const {
    TStringList lines;
    const std::string text = memo_.Text();
    if (!text.empty())
        for (const auto& line : SplitString(text, '\n')) lines.Add(line);
    return lines;
}

void TMemoLines::Write(const TStringList& lines) {
    std::string text;
    // Lines are joined by '\n' with none after the last. One empty line therefore writes an empty
    // text, which reads back as no lines.
    for (int i = 0; i < lines.Count(); ++i) {
        if (i) text += '\n';
        text += lines.Get(i);
    }
    memo_.SetText(text);
}

// Each call splits the whole text again, so a loop of Get calls over n lines splits it n times.
int TMemoLines::Count() const { return Read().Count(); }
std::string TMemoLines::Get(int index) const { return Read().Get(index); }
// No objects are kept: every object reads as 0, and a stored one is dropped.
TObjectRef TMemoLines::GetObject(int) const { return 0; }
void TMemoLines::PutObject(int, TObjectRef) {}

void TMemoLines::Put(int index, const std::string& s) {
    // Each change reads all lines, edits the copy and sets the whole text back through SetText.
    TStringList lines = Read();
    lines.Put(index, s);
    Write(lines);
}

int TMemoLines::AddObject(const std::string& s, TObjectRef) {
    TStringList lines = Read();
    // The index comes from Add on the read copy, which starts empty for an empty text.
    const int index = lines.Add(s);
    Write(lines);
    return index;
}

void TMemoLines::Insert(int index, const std::string& s, TObjectRef) {
    TStringList lines = Read();
    lines.Insert(index, s);
    Write(lines);
}

void TMemoLines::Delete(int index) {
    TStringList lines = Read();
    lines.Delete(index);
    Write(lines);
}

void TMemoLines::Clear() { memo_.SetText({}); }

} // namespace kr
