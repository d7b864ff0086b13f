// The window stores what the user types when another program is activated and
// before a menu command, while the user is still typing. The codes database keeps
// a text in its own shape (an empty line as one blank, a long line in pieces of
// 50 characters, a name cut to 40): a store must not show the text anew in that
// shape, nor move the caret or the selection, and typing on must land where the
// user sees it.
#include "MainWindowFixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>

#include <functional>

using namespace kr;
using namespace kr::test;
using Strings = std::vector<std::string>;

namespace {

// Characters that tell their places apart.
std::string Sequence(std::size_t n) {
    static const std::string kChars = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += kChars[i % kChars.size()];
    return s;
}

// A text the way the codes database keeps it, lines joined by "|".
std::string InStoredLines(const std::string& text) {
    if (text.empty()) return {};
    std::string out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (start) out += '|';
        if (line.empty()) out += ' ';
        for (std::size_t at = 0; at < line.size(); at += 50) {
            if (at) out += '|';
            out += line.substr(at, 50);
        }
        if (end == text.size()) return out;
        start = end + 1;
    }
}

void ActivateAnotherProgramAndComeBack(TfrmKeyroll* form) {
    {
        OtherProgram other;
        ASSERT_FALSE(form->Window()->isActiveWindow());
    }
    ShowActive(form->Window());
}

// Code > Copy to Clipboard, clicked in the menu bar and in its menu.
void CopyToClipboardFromTheMenu(TfrmKeyroll* form) {
    auto* bar = form->Window()->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QAction* code = nullptr;
    for (QAction* a : bar->actions())
        if (a->text().remove('&') == "Code") code = a;
    ASSERT_NE(code, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(code).center());
    QMenu* menu = code->menu();
    ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, kModalWaitMs));
    QAction* copy = nullptr;
    for (QAction* a : menu->actions())
        if (a->text().remove('&') == "Copy to Clipboard") copy = a;
    ASSERT_NE(copy, nullptr);
    WhenModal(MessageBoxWindow(), [](QWidget* box) { ClickButton(box, "OK"); });
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
    ASSERT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, kModalWaitMs));
    ShowActive(form->Window());
}

// What the user sees in an edit: its text, the selection's anchor and the caret.
struct Shown {
    QString text;
    int anchor, caret;
    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& s, std::ostream* os) {
    *os << '"' << s.text.toStdString() << "\" anchor " << s.anchor << " caret " << s.caret;
}

// The name edit or the memo, driven by keys.
struct Target {
    const char* name;
    std::function<QWidget*(TfrmKeyroll*)> widget;
    std::function<Shown(TfrmKeyroll*)> shown;
    std::function<std::string(const std::string& typed)> stored;  // the entry "e" as stored
};

const Target kMemo{"memo",
                   [](TfrmKeyroll* f) { return f->edText->Widget(); },
                   [](TfrmKeyroll* f) {
                       const auto* memo = static_cast<QPlainTextEdit*>(f->edText->Widget());
                       const QTextCursor c = memo->textCursor();
                       return Shown{memo->toPlainText(), c.anchor(), c.position()};
                   },
                   [](const std::string& typed) { return "e=" + InStoredLines(typed); }};

const Target kName{"name",
                   [](TfrmKeyroll* f) { return f->edValue->Widget(); },
                   [](TfrmKeyroll* f) {
                       const auto* edit = static_cast<QLineEdit*>(f->edValue->Widget());
                       const int caret = edit->cursorPosition();
                       const int anchor = !edit->hasSelectedText()          ? caret
                                          : edit->selectionStart() == caret ? edit->selectionEnd()
                                                                            : edit->selectionStart();
                       return Shown{edit->text(), anchor, caret};
                   },
                   [](const std::string& typed) { return typed.substr(0, 40) + "="; }};

void Type(QWidget* w, const std::string& text) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        QTest::keyClicks(w, QString::fromStdString(text.substr(start, end - start)));
        if (end == text.size()) return;
        QTest::keyClick(w, Qt::Key_Return);
        start = end + 1;
    }
}

// Clicks into the edit, as the user does, and types its text anew.
void Retype(TfrmKeyroll* form, const Target& target, const std::string& text) {
    QWidget* w = target.widget(form);
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    QTest::mouseClick(area ? area->viewport() : w, Qt::LeftButton);
    ASSERT_TRUE(w->hasFocus());
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Delete);
    Type(w, text);
}

} // namespace

TEST_F(MainWindowTest, TypingOnAfterAStoreGoesWhereTheCaretWas) {
    const struct Typing {
        const Target& target;
        const char* name;
        std::string text;
    } typings[] = {
        {kMemo, "a blank line", "user\n\npass"},
        {kMemo, "two blank lines", "user\n\n\npass"},
        {kMemo, "a line of 60", Sequence(60)},
        {kMemo, "a line of 120", Sequence(120)},
        {kMemo, "lines of 60 and 120 around a blank line", Sequence(60) + "\n\n" + Sequence(120)},
        {kName, "a name", "Mail account"},
        {kName, "a name of 36", Sequence(36)},
    };
    const struct Store {
        const char* name;
        std::function<void(TfrmKeyroll*)> store;
    } stores[] = {
        {"another program activated", ActivateAnotherProgramAndComeBack},
        {"Code > Copy to Clipboard", CopyToClipboardFromTheMenu},
    };
    // Where the caret stands when the store comes, and what the user types then.
    const struct Going {
        const char* name;
        bool toMiddle;  // Left from the end to the middle of the text
        bool selects;   // with Shift: the second half selected
        std::string more;
    } goings[] = {
        {"at the end", false, false, "word"},
        {"in the middle", true, false, "MID"},
        {"over a selection", true, true, "SEL"},
    };

    MakeDatabase(fileA, "pa", {{"e", ""}});
    Start({fileA, "-Ppa"});
    Select("e");
    for (const Typing& typing : typings)
        for (const Store& store : stores)
            for (const Going& going : goings) {
                SCOPED_TRACE(std::string(typing.target.name) + ": " + typing.name + ", " + going.name + ", " +
                             store.name);
                // The entry starts as "e" without text; the other edit keeps that.
                const Target& other = &typing.target == &kMemo ? kName : kMemo;
                ASSERT_NO_FATAL_FAILURE(Retype(form, other, &other == &kName ? "e" : ""));
                ASSERT_NO_FATAL_FAILURE(Retype(form, typing.target, typing.text));
                QWidget* w = typing.target.widget(form);
                const std::size_t left = going.toMiddle ? typing.text.size() / 2 : 0;
                for (std::size_t i = 0; i < left; ++i)
                    QTest::keyClick(w, Qt::Key_Left, going.selects ? Qt::ShiftModifier : Qt::NoModifier);
                const Shown before = typing.target.shown(form);
                ASSERT_EQ(before.text.toStdString(), typing.text);

                ASSERT_NO_FATAL_FAILURE(store.store(form));
                // Stored as typed, and the user still sees what they typed, caret and selection.
                ASSERT_EQ(OpenEntries(), Strings{typing.target.stored(typing.text)});
                EXPECT_EQ(typing.target.shown(form), before);
                ASSERT_TRUE(w->hasFocus());

                QTest::keyClicks(w, QString::fromStdString(going.more));
                const std::size_t at = typing.text.size() - left;
                const std::string typed =
                    typing.text.substr(0, at) + going.more + (going.selects ? "" : typing.text.substr(at));
                EXPECT_EQ(typing.target.shown(form).text.toStdString(), typed);
                // Every store writes what the edit shows, however often it comes.
                ASSERT_NO_FATAL_FAILURE(store.store(form));
                ASSERT_NO_FATAL_FAILURE(ActivateAnotherProgramAndComeBack(form));
                EXPECT_EQ(OpenEntries(), Strings{typing.target.stored(typed)});
                EXPECT_EQ(typing.target.shown(form).text.toStdString(), typed);
            }
    // Closing the window stores the text as typed too.
    ASSERT_NO_FATAL_FAILURE(Retype(form, kName, "e"));
    ASSERT_NO_FATAL_FAILURE(Retype(form, kMemo, "user\n\npass"));
    QTest::keyClick(form->edText->Widget(), Qt::Key_F4, Qt::AltModifier);
    ASSERT_FALSE(form->Window()->isVisible());
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"e=user| |pass"});
}
