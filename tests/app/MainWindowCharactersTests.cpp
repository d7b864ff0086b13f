// What the edits show is what is stored: every code page 850 character the text
// shows (the no-break space, byte 0xFF, among them) goes back as the same byte and
// to the clipboard as the same character, and a character reaches an entry by an
// input method (dead keys, Compose) only when a typed key could bring it.
#include "MainWindowFixture.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kr;
using namespace kr::test;
using Strings = std::vector<std::string>;

namespace {

const QString kNbsp(QChar(0xA0));  // code page 850 byte 0xFF

// A click into the memo's text, as the user gives it the focus.
void ClickIntoMemo(TfrmKeyroll* form) {
    QWidget* memo = form->edText->Widget();
    QTest::mouseClick(static_cast<QAbstractScrollArea*>(memo)->viewport(), Qt::LeftButton);
    ASSERT_TRUE(memo->hasFocus());
}

// The memo and the name edit.
std::vector<QWidget*> Edits(TfrmKeyroll* form) { return {form->edText->Widget(), form->edValue->Widget()}; }

// Gives the edit the focus and types its text anew.
void Retype(QWidget* w, const QString& text) {
    w->setFocus();
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    TypeText(w, text);
}

// An input method as a dead key drives it: it shows the accent while composing,
// then commits the text (UTF-8) that the next key makes of it.
void Compose(QWidget* w, const char* commit) {
    QInputMethodEvent composing(QString::fromUtf8("´"), {});
    QApplication::sendEvent(w, &composing);
    QInputMethodEvent done;
    done.setCommitString(QString::fromUtf8(commit));
    QApplication::sendEvent(w, &done);
}

// What the edit shows, in UTF-8.
std::string Shown(QWidget* w) {
    if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text().toStdString();
    return static_cast<QPlainTextEdit*>(w)->document()->toRawText().toStdString();
}

std::string Clipboard() { return QApplication::clipboard()->text().toStdString(); }

} // namespace

TEST_F(MainWindowTest, ANoBreakSpaceShownIsStoredAsItWas) {
    MakeDatabase(fileA, "pa", {{"e", "pw\xFFx"}});
    // Shown, clicked into and left without typing: the entry stays as it was, byte
    // for byte (leaving stores it, and the close writes the file).
    Start({fileA, "-Ppa"});
    Select("e");
    ASSERT_NO_FATAL_FAILURE(ClickIntoMemo(form));
    {
        OtherProgram other;
    }
    ShowActive(form->Window());
    form->lbCodes->SetFocus();
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"e=pw\xFFx"});

    // Typed at the end, the rest stays as it was.
    Start({fileA, "-Ppa"});
    Select("e");
    ASSERT_NO_FATAL_FAILURE(ClickIntoMemo(form));
    QTest::keyClick(form->edText->Widget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form->edText->Widget(), "Y");
    form->lbCodes->SetFocus();
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"e=pw\xFFxY"});

    // Typed and pasted no-break spaces, in the text and in the name.
    Start({fileA, "-Ppa"});
    Select("e");
    for (QWidget* w : Edits(form)) {
        SCOPED_TRACE(w->metaObject()->className());
        Retype(w, "a" + kNbsp + "b");
        QApplication::clipboard()->setText(kNbsp + "c");
        QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(Shown(w), "a\u00A0b\u00A0c");
    }
    form->lbCodes->SetFocus();
    EXPECT_EQ(OpenEntries(), Strings{"a\xFF" "b\xFF" "c=a\xFF" "b\xFF" "c"});
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"a\xFF" "b\xFF" "c=a\xFF" "b\xFF" "c"});
}

TEST_F(MainWindowTest, CopyKeepsTheNoBreakSpace) {
    MakeDatabase(fileA, "pa", {{"e", "user\r\npw\xFFx"}});
    Start({fileA, "-Ppa"});
    Select("e");
    Run([&] { form->miCdCopyToClipboard->Action()->trigger(); }, {ClickBox("OK", &messages)});
    EXPECT_EQ(Clipboard(), "user\npw\u00A0x");
    // Copied from the memo itself as well.
    QApplication::clipboard()->clear();
    ASSERT_NO_FATAL_FAILURE(ClickIntoMemo(form));
    QTest::keyClick(form->edText->Widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(form->edText->Widget(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Clipboard(), "user\npw\u00A0x");
    form->lbCodes->SetFocus();
}

TEST_F(MainWindowTest, AnInputMethodBringsOnlyWhatTheEntryCanHold) {
    MakeDatabase(fileA, "pa", {{"e", "ab"}});
    Start({fileA, "-Ppa"});
    Select("e");
    for (QWidget* w : Edits(form)) {
        SCOPED_TRACE(w->metaObject()->className());
        Retype(w, "ab");
        // A dead key, then a letter code page 850 lacks; Compose C = and an emoji alike.
        for (const char* refused : {"ź", "€", "😀"}) {
            Compose(w, refused);
            EXPECT_EQ(Shown(w), "ab");
        }
        Compose(w, "é");
        EXPECT_EQ(Shown(w), "abé");

        // A commit that would pass the limit (255 characters of text, 40 of a name)
        // is refused whole.
        const int limit = w == form->edText->Widget() ? 255 : 40;
        Retype(w, QString(limit - 1, u'x'));
        Compose(w, "éé");
        EXPECT_EQ(Shown(w), std::string(limit - 1, 'x'));
        Compose(w, "é");
        EXPECT_EQ(Shown(w), std::string(limit - 1, 'x') + "é");
        Compose(w, "é");
        EXPECT_EQ(Shown(w), std::string(limit - 1, 'x') + "é");
        Retype(w, "ab");
        Compose(w, "é");
    }
    form->lbCodes->SetFocus();
    EXPECT_EQ(OpenEntries(), Strings{"ab\x82=ab\x82"});  // é in code page 850
}

namespace {
// Answers every message box that opens while `paste` runs, until `expected` have
// been answered; the messages, in turn.
Strings AnsweringMessages(const std::function<void()>& paste, std::size_t expected) {
    Strings messages;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            messages.push_back(MessageText(box));
            ClickButton(box, "OK");
        }
    });
    answer.start(10);
    paste();
    // A refused drop says why once it has been answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return messages.size() >= expected; }, kModalWaitMs));
    QCoreApplication::processEvents();
    answer.stop();
    return messages;
}
} // namespace

// The name edit takes no more than an entry's name keeps: typing stops at 40
// characters, and a paste or drop that would pass them is refused whole.
TEST_F(MainWindowTest, TheNameShowsNoMoreThanItKeeps) {
    MakeDatabase(fileA, "pa", {{"e", "text"}});
    Start({fileA, "-Ppa"});
    Select("e");
    QWidget* name = form->edValue->Widget();
    const QString fortyFive = QString::fromLatin1("abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHI");
    Retype(name, fortyFive);
    EXPECT_EQ(Shown(name), fortyFive.left(40).toStdString());
    form->lbCodes->SetFocus();
    EXPECT_EQ(OpenEntries(), Strings{fortyFive.left(40).toStdString() + "=text"});
    EXPECT_EQ(Shown(name), fortyFive.left(40).toStdString());

    const std::string refused = "The text is not pasted: it has 38 characters, and there is room for 37 more.";
    const QString long38(38, u'y');
    const struct {
        const char* name;
        std::function<void()> paste;
    } paths[] = {
        {"Ctrl+V",
         [&] {
             QApplication::clipboard()->setText(long38);
             QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
         }},
        {"a drop", [&] { EXPECT_FALSE(DropText(name, long38)); }},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        // Active again after the last message box, as when the user clicks back in.
        ShowActive(form->Window());
        Retype(name, "abc");
        EXPECT_EQ(AnsweringMessages(path.paste, 1), Strings{refused});
        EXPECT_EQ(Shown(name), "abc");
    }
    ShowActive(form->Window());
    name->setFocus();
    form->lbCodes->SetFocus();
    EXPECT_EQ(OpenEntries(), Strings{"abc=text"});
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"abc=text"});
}

// A name holds no line break: one that comes in by any path is the one space the
// edit shows, and is stored as that space.
TEST_F(MainWindowTest, ALineBreakComesIntoTheNameAsTheSpaceItShows) {
    MakeDatabase(fileA, "pa", {{"e", "text"}});
    Start({fileA, "-Ppa"});
    Select("e");
    QWidget* name = form->edValue->Widget();
    const struct {
        const char* name;
        std::function<void(const QString&)> paste;
    } paths[] = {
        {"Ctrl+V",
         [&](const QString& text) {
             QApplication::clipboard()->setText(text);
             QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
         }},
        {"the middle button",
         [&](const QString& text) {
             QApplication::clipboard()->setText(text, QClipboard::Selection);
             QTest::mouseClick(name, Qt::MiddleButton, {}, name->rect().center());
         }},
        {"a drop", [&](const QString& text) { EXPECT_TRUE(DropText(name, text)); }},
    };
    const struct {
        const char* name;
        QString lineBreak;
    } breaks[] = {{"CR", "\r"},
                  {"LF", "\n"},
                  {"CR LF", "\r\n"},
                  {"line separator", QString(QChar::LineSeparator)},
                  {"paragraph separator", QString(QChar::ParagraphSeparator)}};
    for (const auto& path : paths) {
        if (path.name == std::string("the middle button") && !QApplication::clipboard()->supportsSelection())
            continue;  // only an X server has the selection
        for (const auto& b : breaks) {
            SCOPED_TRACE(std::string(path.name) + ", " + b.name);
            Retype(name, "e");
            EXPECT_EQ(AnsweringMessages([&] { path.paste("a" + b.lineBreak + "b"); }, 0), Strings{});
            EXPECT_EQ(Shown(name), "ea b");
            form->lbCodes->SetFocus();
            EXPECT_EQ(OpenEntries(), Strings{"ea b=text"});
            EXPECT_EQ(Shown(name), "ea b");
        }
    }
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"ea b=text"});
}
