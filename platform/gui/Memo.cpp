#include "Memo.h"

#include "Edit.h"
#include "EventGuard.h"
#include "EventHook.h"
#include "MessageBox.h"
#include "WidgetText.h"

#include "platform/core/Text.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace kr {

namespace {
class MemoWidget : public QPlainTextEdit {
public:
    int maxLength = 0;

protected:
    int Room() const {
        return maxLength - static_cast<int>(toPlainText().size()) +
               static_cast<int>(textCursor().selectedText().size());
    }
    void keyPressEvent(QKeyEvent* e) override {
        const bool inserts = (!e->text().isEmpty() && e->text().at(0).unicode() >= 0x20 &&
                              e->text().at(0).unicode() != 0x7F) ||
                             e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // A character the text's code page lacks is refused: typing it does nothing.
        if (!FirstUnstorable(e->text()).isEmpty()) {
            e->accept();
            return;
        }
        if (maxLength > 0 && inserts && Room() < 1) {
            e->accept();
            return;
        }
        QPlainTextEdit::keyPressEvent(e);
    }
    void insertFromMimeData(const QMimeData* source) override {
        if (source->hasText() && RefuseUnstorablePaste(source->text())) return;
        if (maxLength <= 0 || !source->hasText()) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        // A paste that does not fit is refused whole, with a word: cut, a pasted
        // key would lose its end unseen.
        const QString text = source->text();
        const int room = Room();
        if (text.size() > room) {
            const QString why = QStringLiteral("The text is not pasted: it has %1 characters, and there is room for %2 more.");
            ShowMessageBox(why.arg(text.size()).arg(room), mtError, mbOk);
            return;
        }
        insertPlainText(text);
    }
};
} // namespace

TMemo::TMemo(TComponent* owner) : TControl(owner), lines_(std::make_unique<TMemoLines>(*this)) {
    auto* memo = new MemoWidget();
    SetWidget(memo);
    SetBounds(0, 0, 185, 89);
    new EventHook(memo, [this](QEvent* e) {
        if (e->type() == QEvent::FocusOut && OnExit && IsFocusMoveWithinWindow(e)) Guarded([this] { OnExit(this); });
        return false;
    });
}

std::string TMemo::Text() const { return FromQt(static_cast<QPlainTextEdit*>(Widget())->toPlainText()); }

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
    for (int i = 0; i < lines.Count(); ++i) {
        if (i) text += '\n';
        text += lines.Get(i);
    }
    memo_.SetText(text);
}

int TMemoLines::Count() const { return Read().Count(); }
std::string TMemoLines::Get(int index) const { return Read().Get(index); }
TObjectRef TMemoLines::GetObject(int) const { return 0; }
void TMemoLines::PutObject(int, TObjectRef) {}

void TMemoLines::Put(int index, const std::string& s) {
    TStringList lines = Read();
    lines.Put(index, s);
    Write(lines);
}

int TMemoLines::AddObject(const std::string& s, TObjectRef) {
    TStringList lines = Read();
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
