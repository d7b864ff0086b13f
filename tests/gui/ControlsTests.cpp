/*
 * Exercises the GUI controls layered over Qt widgets, checking what they show, what they hand back
 * as code page 850 bytes and which of their handlers run. Most tests make a captioned 300 by 200
 * dialog with NewDialog, put one or two controls on it with Place, and drive the Qt widget beneath
 * each control with QTest key and mouse clicks. Where a call opens a modal window and waits,
 * WhenModal is set up first with a description of that window and a function that reads it and
 * clicks an answer, so the call returns and its result can be checked. Clipboard tests and paste
 * tests share the process-wide Qt clipboard, so a paste sees whatever text the test set last.
 */
#include "GuiTestSupport.h"

#include "platform/gui/Buttons.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Edit.h"
#include "platform/gui/EventGuard.h"
#include "platform/gui/FileDialogs.h"
#include "platform/gui/FormWindow.h"
#include "platform/gui/KeyCodes.h"
#include "platform/gui/ListBox.h"
#include "platform/gui/Memo.h"
#include "platform/gui/MessageBox.h"
#include "platform/gui/RadioGroup.h"
#include "platform/gui/WidgetText.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kr;
using namespace kr::test;

namespace {
// A dialog to put single controls on.
const ModalWindow kDialogWindow = FormWindowOf("TDialog", "Controls");
// Made with no owner component and returned as an owning pointer, so each test's dialog goes away
// when the test ends; the caption "Controls" is what kDialogWindow matches when the dialog is
// shown modal.
TOwnedPtr<TDialog> NewDialog() {
    TOwnedPtr<TDialog> d(CreateComponent<TDialog>(nullptr));
    d->SetCaption("Controls");
    d->SetClientSize(300, 200);
    return d;
}
// Passes the dialog as both of NewControl's first two arguments and hands the four numbers through
// unchanged, in the order left, bottom, width, height.
template <class T>
T* Place(TDialog& d, int left, int bottom, int width, int height) {
    return NewControl<T>(&d, &d, left, bottom, width, height);
}
} // namespace

// FromQt turns Qt text into code-page bytes and ToQt turns them back; a character the code page
// lacks comes back as a question mark, so only that character is lost on the round trip.
TEST(WidgetText, Cp850AtTheBoundary) {
    // Code page 850: ä 0x84, ö 0x94, ü 0x81, ß 0xE1; "€" has no place and becomes "?".
    const std::string cp850 = FromQt(QString::fromUtf8("äöüß€"));
    EXPECT_EQ(cp850, "\x84\x94\x81\xE1?");
    EXPECT_EQ(ToQt(cp850), QString::fromUtf8("äöüß?"));
    EXPECT_EQ(ToQt("\x84\x94\x81\xE1"), QString::fromUtf8("äöüß"));

    struct Case {
        const char* caption;
        const char* qt;
    };
    // CaptionToQt turns the ~ marker into Qt's &, and doubles a literal & so Qt shows it rather
    // than taking it as a marker; the last case shows that code-page bytes in a caption are
    // converted as well.
    for (const Case& c : {Case{"~File", "&File"}, Case{"Save & ~Exit", "Save && &Exit"}, Case{"Copy", "Copy"},
                          Case{"\x84~nd", "ä&nd"}})
        EXPECT_EQ(CaptionToQt(c.caption), QString::fromUtf8(c.qt)) << c.caption;
}

TEST(KeyCodes, ShortcutWordsBecomeKeySequences) {
    struct Case {
        TKeyCode word;
        QKeySequence keys;
    };
    // Each word is paired with the Qt key sequence it must produce; a zero word gives an empty
    // sequence.
    const Case cases[] = {
        {0x923, QKeySequence(Qt::ALT | Qt::Key_F4)},  {0x120, QKeySequence(Qt::Key_F1)},
        {0x520, QKeySequence(Qt::SHIFT | Qt::Key_F1)}, {0x243, QKeySequence(Qt::CTRL | Qt::Key_C)},
        {0x11B, QKeySequence(Qt::Key_Delete)},         {0, QKeySequence()},
    };
    for (const auto& c : cases) EXPECT_EQ(ShortCutToKeySequence(c.word), c.keys) << std::hex << c.word;

    // The reverse direction gives back the same kind of word: Shift+F1 yields 0x520, the word the
    // table above maps to Shift+F1.
    QKeyEvent shiftF1(QEvent::KeyPress, Qt::Key_F1, Qt::ShiftModifier);
    EXPECT_EQ(KeyEventToKeyCode(shiftF1), 0x520);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    EXPECT_EQ(KeyEventToKeyCode(left), 0x115);
}

TEST(ListBox, ItemFocusFromCodeAndSortedItems) {
    auto d = NewDialog();
    auto* lb = Place<TListBox>(*d, 10, 10, 150, 150);
    std::vector<std::string> seen;
    // Recording index, text and stored number shows which item was focused and that its number
    // stayed with it after sorting moved it.
    lb->OnItemFocus = [&](TComponent*, std::int32_t i) {
        seen.push_back(std::to_string(i) + "=" + lb->Items()[i] + "/" + std::to_string(lb->Items().GetObject(i)));
    };
    lb->SetSorted(true);
    EXPECT_EQ(lb->Items().AddObject("mail", 7), 0);
    // Bank lands before mail, so the first mail moves to index 1 and the second mail then goes to
    // 2, after its equal.
    EXPECT_EQ(lb->Items().AddObject("Bank", 3), 0);
    EXPECT_EQ(lb->Items().AddObject("mail", 9), 2);  // equal names are two items, the later one after
    EXPECT_EQ(lb->Items().AddObject("zoo", 1), 3);
    EXPECT_TRUE(seen.empty());  // adding items focuses nothing

    lb->SetItemIndex(1);  // runs the handler before it returns
    EXPECT_EQ(seen, std::vector<std::string>{"1=mail/7"});
    lb->SetItemIndex(1);  // the same index: nothing
    lb->SetItemIndex(4);  // no item there: nothing
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(lb->ItemIndex(), 1);

    // Of the two equal names, IndexOf finds the first one.
    EXPECT_EQ(lb->Items().IndexOf("mail"), 1);
    EXPECT_EQ(lb->Items().IndexOf("MAIL"), -1);  // a list box's search is exact

    lb->Items().Delete(1);  // the selected item: none selected afterwards, and no item focused on the way
    EXPECT_EQ(lb->ItemIndex(), -1);
    EXPECT_EQ(seen.size(), 1u);
    // After the delete, the later mail has moved up to index 1 and still carries its number 9.
    lb->SetItemIndex(1);
    EXPECT_EQ(seen.back(), "1=mail/9");

    // A user's click focuses the item it hits.
    ShowActive(d->Window());
    auto* list = static_cast<QListView*>(lb->Widget());
    // The click goes to the centre of row 0's rectangle in viewport coordinates, where a user's
    // click would land.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
    EXPECT_EQ(seen.back(), "0=Bank/3");

    // Every item is as high as ItemHeight says, whatever the font.
    lb->SetItemHeight(16);
    // Both the row's own height and the step from one row's top to the next are checked on the
    // view's rectangles.
    EXPECT_EQ(list->visualRect(list->model()->index(1, 0)).height(), 16);
    EXPECT_EQ(list->visualRect(list->model()->index(2, 0)).top(), list->visualRect(list->model()->index(1, 0)).top() + 16);
}

// Every item is as wide as the view takes one sample item to be: a long name
// elsewhere in the list can still be scrolled into view whole, whichever way it
// came into the list.
TEST(ListBox, ALongNameFurtherDownCanBeSeenWhole) {
    auto d = NewDialog();
    auto* lb = Place<TListBox>(*d, 10, 10, 150, 150);
    auto* list = static_cast<QListView*>(lb->Widget());
    ShowActive(d->Window());
    const std::string longName = "Bank account of the whole family: WWWWWWWWWWWWWWWWWWWWWWW";
    // The whole content width is the scroll range plus the visible part; laying the items out and
    // processing events first makes the scroll bar reflect the current items.
    const auto contentWidth = [&] {
        list->doItemsLayout();
        QApplication::processEvents();
        return list->horizontalScrollBar()->maximum() + list->viewport()->width();
    };
    // The width the long name needs in the list's own font, as the lower bound for the content
    // width.
    const int needed = list->fontMetrics().horizontalAdvance(ToQt(longName));
    TStringItems items;
    // The long name is item 20 of 40, away from the start of the list.
    for (int i = 0; i < 40; ++i) items.push_back({i == 20 ? longName : "a" + std::to_string(i), i});
    lb->Items().AddObjects(items);
    EXPECT_GE(contentWidth(), needed) << "after a refill";

    lb->Items().Clear();
    lb->Items().AddObjects({{"a", 0}, {"b", 1}});
    contentWidth();
    EXPECT_EQ(0, list->horizontalScrollBar()->maximum()) << "a clear forgets the former names";
    // Added one at a time this time rather than in a batch, the second way into the list.
    lb->Items().AddObject(longName, 2);
    lb->Items().AddObject("c", 3);
    EXPECT_GE(contentWidth(), needed) << "after one item added";
}

TEST(RadioGroup, ItemIndexFromCodeRaisesNoClickAUserClickSelectsFirst) {
    auto d = NewDialog();
    auto* rg = Place<TRadioGroup>(*d, 10, 10, 100, 100);
    rg->Items().Add("DBF");
    rg->Items().Add("CSV");
    std::vector<int> clicks;
    rg->OnClick = [&](TComponent*) { clicks.push_back(rg->ItemIndex()); };
    // Changing the index from code moves the selection but must leave OnClick unrun.
    rg->SetItemIndex(1);
    rg->SetItemIndex(0);
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(rg->ItemIndex(), 0);

    ShowActive(d->Window());
    auto buttons = rg->Widget()->findChildren<QRadioButton*>();
    ASSERT_EQ(buttons.size(), 2);
    // A click on the second button runs OnClick once, and the handler already reads the new index
    // 1.
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(clicks, std::vector<int>{1});
}

TEST(Edit, KeyPressBeforeInsertScanForKeysWithoutCharacter) {
    auto d = NewDialog();
    auto* ed = Place<TEdit>(*d, 10, 10, 200, 20);
    std::vector<std::string> seen;
    // The handler sees the text before the key goes in and may change the key: zero drops it, any
    // other value is inserted in its place.
    ed->OnKeyPress = [&](TComponent*, char& key) {
        seen.push_back(ed->Text() + "+" + std::string(1, key));
        if (key == '#') key = 0;    // dropped
        if (key == 'x') key = '\x84';  // replaced (an "ä")
    };
    // OnScan runs for a key that yields no character, such as Left, which arrives as 277, the
    // 0x115 of the KeyCodes test.
    ed->OnScan = [&](TComponent*, TKeyCode& code) { seen.push_back("scan " + std::to_string(code)); };
    auto* line = static_cast<QLineEdit*>(ed->Widget());
    // Tracing the expected list: the # is dropped, so x sees "ab" and is stored as 0x84; Left puts
    // the cursor between b and 0x84, so the umlaut sees "ab\x84" and goes in before 0x84, giving
    // "ab\x81\x84".
    QTest::keyClicks(line, "ab#x");
    QTest::keyClick(line, Qt::Key_Left);
    QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Udiaeresis, Qt::NoModifier, QString::fromUtf8("ü"));
    QApplication::sendEvent(line, &umlaut);  // code page 850: 0x81
    EXPECT_EQ(seen, (std::vector<std::string>{"+a", "a+b", "ab+#", "ab+x", "scan 277", "ab\x84+\x81"}));
    EXPECT_EQ(ed->Text(), "ab\x81\x84");

    // 255 characters at most unless MaxLength says otherwise.
    ed->OnKeyPress = nullptr;
    // 254 characters plus b reach the default limit of 255, so c and d are refused.
    ed->SetText(std::string(254, 'a'));
    // Moves the cursor to the end without selecting, so the typed keys append.
    line->end(false);
    QTest::keyClicks(line, "bcd");
    EXPECT_EQ(ed->Text(), std::string(254, 'a') + "b");
}

TEST(Edit, ACharacterTheCodePageLacksIsRefusedAndAPasteSaysWhich) {
    auto d = NewDialog();
    auto* ed = Place<TEdit>(*d, 10, 10, 200, 20);
    auto* mm = Place<TMemo>(*d, 10, 40, 200, 100);
    const struct {
        QWidget* widget;
        std::function<std::string()> text;
    } cases[] = {{ed->Widget(), [&] { return ed->Text(); }}, {mm->Widget(), [&] { return mm->Text(); }}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget->metaObject()->className());
        TypeText(c.widget, QString::fromUtf8("a€b"));
        EXPECT_EQ(c.text(), "ab");  // the "€" did nothing
        std::string message;
        QApplication::clipboard()->setText(QString::fromUtf8("x€y"));
        // Set up before the paste, because the refusal waits in a message box for its answer.
        WhenModal(MessageBoxWindow(), [&](QWidget* w) {
            message = MessageText(w);
            ClickButton(w, "OK");
        });
        QTest::keyClick(c.widget, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(message, "The text is not pasted: the character \"€\" cannot be stored.");
        EXPECT_EQ(c.text(), "ab");
        // A character the code page does have is pasted and stored as its code-page byte.
        QApplication::clipboard()->setText(QString::fromUtf8("é"));
        QTest::keyClick(c.widget, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(c.text(), "ab\x82");  // code page 850
    }
    // A masked entry cannot show what it would refuse: it takes the character and
    // tells that its text cannot be kept as typed.
    ed->SetText("");
    ed->SetUnreadable(true);
    TypeText(ed->Widget(), QString::fromUtf8("€x"));
    // Once a refused character has been taken, TextStorable is false; setting text that fits the
    // code page makes it true again.
    EXPECT_FALSE(ed->TextStorable());
    ed->SetText("x");
    EXPECT_TRUE(ed->TextStorable());
}

TEST(Memo, LinesAndMaxLengthOfTheWholeText) {
    auto d = NewDialog();
    auto* mm = Place<TMemo>(*d, 10, 10, 200, 100);
    // Lines go in as code-page bytes, are shown converted, and read back as the same bytes.
    mm->Lines().Add("user");
    mm->Lines().Add("pw \x84");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(mm->Widget())->toPlainText(), QString::fromUtf8("user\npw ä"));
    EXPECT_EQ(mm->Lines().Count(), 2);
    EXPECT_EQ(mm->Lines()[1], "pw \x84");
    mm->Lines().Clear();
    EXPECT_EQ(mm->Lines().Count(), 0);

    mm->SetMaxLength(5);
    auto* edit = static_cast<QPlainTextEdit*>(mm->Widget());
    // With a limit of 5, "abc", the line break and "d" fill it, so "efg" are refused: the line
    // break counts as one character.
    QTest::keyClicks(edit, "abc");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "defg");
    EXPECT_EQ(edit->toPlainText(), "abc\nd");
    EXPECT_EQ(mm->Lines().Count(), 2);

    // A paste that does not fit is refused whole and says so; one that fits in
    // place of the selection is taken.
    QApplication::clipboard()->setText("123456");
    std::string message;
    WhenModal(MessageBoxWindow(), [&](QWidget* w) {
        message = MessageText(w);
        ClickButton(w, "OK");
    });
    // With everything selected the room is the whole limit of 5, so the 6-character paste is
    // refused whole and nothing changes, while the 5-character paste below replaces the selection.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(message, "The text is not pasted: it has 6 characters, and there is room for 5 more.");
    EXPECT_EQ(edit->toPlainText(), "abc\nd");
    QApplication::clipboard()->setText("12345");
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->toPlainText(), "12345");
}

// Every character counts once against the limit, a Tab as well; a pasted CR LF is
// the one line break it becomes.
TEST(Memo, EveryCharacterCountsOnceAgainstTheLimit) {
    auto d = NewDialog();
    auto* mm = Place<TMemo>(*d, 10, 10, 200, 100);
    mm->SetMaxLength(255);
    auto* edit = static_cast<QPlainTextEdit*>(mm->Widget());
    // Every case starts from n x characters with the cursor at the end.
    const auto retype = [&](int n) {
        mm->SetText(std::string(static_cast<std::size_t>(n), 'x'));
        edit->moveCursor(QTextCursor::End);
    };
    // 253 characters and two Tabs reach 255, so the third Tab is refused; each Tab counts once.
    retype(253);
    QTest::keyClick(edit, Qt::Key_Tab);
    QTest::keyClick(edit, Qt::Key_Tab);
    QTest::keyClick(edit, Qt::Key_Tab);
    EXPECT_EQ(mm->Text(), std::string(253, 'x') + "\t\t");

    const std::string refused = "The text is not pasted: it has 6 characters, and there is room for 5 more.";
    const struct {
        const char* name;
        const char* pasted;
        std::string refusal;  // empty: taken
        std::string text;     // after the paste, behind the 250 characters
    } pastes[] = {
        {"CR LF", "ab\r\ncd", "", "ab\ncd"},
        {"CR and LF alone", "a\rb\nc", "", "a\nb\nc"},
        {"two CR LF", "ab\r\n\r\ncd", refused, ""},
        {"Tab and a control character", "ab\tc\x01" "d", refused, ""},
    };
    // With 250 characters there is room for 5: "ab\r\ncd" becomes "ab\ncd", 5 characters, and is
    // taken; two CR LF still leave 6 characters, and Tab plus a control character make 6 too, so
    // both are refused with the same message.
    for (const auto& p : pastes) {
        SCOPED_TRACE(p.name);
        retype(250);
        QApplication::clipboard()->setText(QString::fromLatin1(p.pasted));
        // Whatever the paste says is answered, so that a wrong refusal fails and ends.
        std::string message;
        // Polling every 10 ms during the paste, the timer answers any box it finds, so an
        // unexpected refusal is recorded and closed instead of blocking the test.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                message = MessageText(box);
                ClickButton(box, "OK");
            }
        });
        answer.start(10);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        // Stopped at once so it cannot touch a box from a later case.
        answer.stop();
        EXPECT_EQ(message, p.refusal);
        EXPECT_EQ(mm->Text(), std::string(250, 'x') + p.text);
    }
}

TEST(Clipboard, OneOwnerAtATimePlainText) {
    TComponent owner(nullptr), other(nullptr);
    // Open takes an owner; while one holds the clipboard a second Open fails, and after Close
    // another owner can open it.
    ASSERT_TRUE(Clipboard().Open(&owner));
    EXPECT_FALSE(Clipboard().Open(&other));
    Clipboard().Empty();
    Clipboard().SetText("user\r\npw \x84");
    Clipboard().Close();
    // Qt's clipboard holds the text converted from the code page with CR LF kept, and GetText
    // converts it back to the same bytes.
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("user\r\npw ä"));
    EXPECT_EQ(Clipboard().GetText(), "user\r\npw \x84");
    EXPECT_TRUE(Clipboard().Open(&other));
    Clipboard().Close();
}

TEST(Dialog, ModalResultsCloseQueryAndButtonPair) {
    auto d = NewDialog();
    auto* pair = Place<tOKCancelButton>(*d, 10, 10, 311, 30);
    bool allow = false;
    int queries = 0, okClicks = 0;
    // The close query decides every close, whether it comes from OK, Escape or the window's close
    // command.
    d->OnCloseQuery = [&](TComponent*, bool& canClose) {
        ++queries;
        canClose = allow;
    };
    pair->OnOKClick = [&](TComponent*) { ++okClicks; };

    WhenModal(kDialogWindow, [&](QWidget* w) {
        EXPECT_EQ(w, d->Window());
        pair->OkButton()->click();  // refused by the close query: stays open
        EXPECT_TRUE(w->isVisible());
        QTest::keyClick(w, Qt::Key_Escape);  // refused as well
        EXPECT_TRUE(w->isVisible());
        allow = true;
        pair->OkButton()->click();
    });
    EXPECT_TRUE(d->Execute());
    // The handler ran for both OK clicks although the first close was refused; the three queries
    // are the two OK clicks and the Escape.
    EXPECT_EQ(okClicks, 2);
    EXPECT_EQ(queries, 3);

    WhenModal(kDialogWindow, [&](QWidget*) { pair->CancelButton()->click(); });
    // allow is still true, so Cancel and the window's close both get through the query, answer
    // mrCancel and leave OnOKClick unrun.
    EXPECT_EQ(d->ShowModal(), mrCancel);
    WhenModal(kDialogWindow, [&](QWidget* w) { w->close(); });  // the window's close command
    EXPECT_EQ(d->ShowModal(), mrCancel);
    EXPECT_EQ(okClicks, 2);
}

TEST(MessageBox, AnswersTheButtonChosen) {
    WhenModal(MessageBoxWindow(), [](QWidget* w) {
        EXPECT_EQ(MessageText(w), QString::fromUtf8("Datei löschen?").toStdString());
        ClickButton(w, "Yes");
    });
    // The question goes in as code-page bytes and is shown converted.
    EXPECT_EQ(MessageBox("Datei l\x94schen?", mtConfirmation, mbYesNo), mrYes);
    WhenModal(MessageBoxWindow(), [](QWidget* w) { ClickButton(w, "No"); });
    EXPECT_EQ(MessageBox("Again?", mtConfirmation, mbYesNo), mrNo);
    WhenModal(MessageBoxWindow(), [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Escape on a Yes/No box answers No.
    EXPECT_EQ(MessageBox("Closed?", mtConfirmation, mbYesNo), mrNo);
    WhenModal(MessageBoxWindow(), [](QWidget* w) { ClickButton(w, "OK"); });
    EXPECT_EQ(MessageBox("Done.", mtInformation, mbOk), mrOk);

    // Outside the message loop an exception ends the program with its own box.
    WhenModal(MessageBoxWindow("Exception occured"), [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Exception occured");
        EXPECT_EQ(MessageText(w), "Exception occured: Disk full\nProgram is terminated.");
        ClickButton(w, "OK");
    });
    // The handler set up above checks the box this call opens and answers it with OK.
    ShowFatalException("Disk full");
}

TEST(FileDialogs, TitleFilterAndTheChosenName) {
    const std::string dir = TempDir("filedialog");
    auto d = NewDialog();
    auto* dlg = new TSaveDialog(d.get());
    dlg->Title = "Datenbank \x94" "ffnen";
    // A filter of description|pattern shows in Qt as "description (pattern)".
    dlg->Filter = "Keyroll-DB|*.KYRDB";
    // The starting file name decides the directory the dialog opens in, checked inside the
    // handler.
    dlg->FileName = dir + "old.KYRDB";
    WhenModal(FileDialogWindow(QString::fromUtf8("Datenbank öffnen")), [&](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->windowTitle(), QString::fromUtf8("Datenbank öffnen"));
        EXPECT_EQ(fd->nameFilters(), QStringList{"Keyroll-DB (*.KYRDB)"});
        EXPECT_EQ(fd->directory().absolutePath() + "/", QString::fromStdString(dir));
        AcceptFile(fd, dir + "new.KYRDB");
    });
    EXPECT_TRUE(dlg->Execute());
    EXPECT_EQ(dlg->FileName, dir + "new.KYRDB");

    WhenModal(FileDialogWindow(QString::fromUtf8("Datenbank öffnen")), [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    // A rejected dialog returns false and leaves FileName as it was.
    EXPECT_FALSE(dlg->Execute());
    EXPECT_EQ(dlg->FileName, dir + "new.KYRDB");
}
