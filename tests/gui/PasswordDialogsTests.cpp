/*
 * Tests the password dialog and the new-password dialog through their Execute functions, each
 * answered by a WhenModal callback that finds the form behind the FormWindow, checks the layout
 * and sends keys to the Qt line edits. The single-entry dialog answers whatever its entry holds
 * however it is closed, so Escape with nothing typed gives an empty text. The new-password dialog
 * enables OK only while both entries hold the same, non-empty, storable text, rechecked key by
 * key. Its close query keeps the window open whenever the entries fail that check, whether it is
 * closed by the window, by Escape or by OK.
 */
#include "GuiTestSupport.h"

#include "engine/dialogs/QVDBPasswordDialogs.h"
#include "platform/gui/FormWindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kr;
using namespace kr::test;

namespace {
const ModalWindow kPasswordWindow = FormWindowOf("tcQVDBPasswordDialog", "Keyroll / Database password");
const ModalWindow kNewPasswordWindow = FormWindowOf("tcQVDBNewPasswordDialog", "Keyroll / Database new password");

// Keys and text go to the Qt line edit behind the TEdit.
QLineEdit* Line(TEdit* edit) { return static_cast<QLineEdit*>(edit->Widget()); }

// The dialog behind the modal window that has just opened.
template <class T>
T* DialogOf(QWidget* window) {
    // Null when the window is no FormWindow or its form is of another class, which the callers'
    // ASSERT_NE reports.
    auto* fw = dynamic_cast<FormWindow*>(window);
    return fw ? dynamic_cast<T*>(fw->Form()) : nullptr;
}

// Only labels visible within the window are listed, so a hidden note label does not count.
std::vector<std::pair<QString, QRect>> Labels(QWidget* window) {
    std::vector<std::pair<QString, QRect>> out;
    for (QLabel* l : window->findChildren<QLabel*>())
        if (l->isVisibleTo(window)) out.emplace_back(l->text(), l->geometry());
    return out;
}
} // namespace

TEST(PasswordDialog, LooksLikeItsLayoutAndAnswersTheTypedText) {
    WhenModal(kPasswordWindow, [](QWidget* w) {
        auto* d = DialogOf<tcQVDBPasswordDialog>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(w->windowTitle(), "Keyroll / Database password");
        EXPECT_EQ(d->ClientWidth(), 300);
        EXPECT_EQ(d->ClientHeight(), 90);
        // Qt's top = client height - Bottom - Height.
        EXPECT_EQ(Labels(w), (std::vector<std::pair<QString, QRect>>{{"Password:", QRect(10, 20, 70, 20)}}));
        // Top 20 and height 20 in a client height of 90 mean a Bottom of 90 - 20 - 20 = 50.
        EXPECT_EQ(d->PasswordEdit->Widget()->geometry(), QRect(90, 20, 200, 20));
        EXPECT_EQ(Line(d->PasswordEdit)->echoMode(), QLineEdit::Password);
        // Top 50 with height 30 in a client height of 90: a Bottom of 10.
        EXPECT_EQ(d->OkButton->Widget()->geometry(), QRect(200, 50, 90, 30));
        EXPECT_EQ(static_cast<QPushButton*>(d->OkButton->Widget())->text(), "&Ok");
        EXPECT_EQ(d->OkButton->Widget()->toolTip(), "Click here to accept");
        // The space is kept in the answer.
        QTest::keyClicks(Line(d->PasswordEdit), "Se cret");
        QTest::mouseClick(d->OkButton->Widget(), Qt::LeftButton);
    });
    EXPECT_EQ(ExecutePasswordDialog(nullptr), "Se cret");

    // However it is closed, the answer is what the entry holds.
    WhenModal(kPasswordWindow, [](QWidget* w) {
        QTest::keyClicks(Line(DialogOf<tcQVDBPasswordDialog>(w)->PasswordEdit), "wrong");
        // Closed by the window rather than by OK, the dialog still answers the typed text.
        w->close();
    });
    EXPECT_EQ(ExecutePasswordDialog(nullptr), "wrong");
    WhenModal(kPasswordWindow, [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(ExecutePasswordDialog(nullptr), "");
    WhenModal(kPasswordWindow, [](QWidget* w) {
        QLineEdit* line = Line(DialogOf<tcQVDBPasswordDialog>(w)->PasswordEdit);
        // A key event carrying the character as its text, as a keyboard delivers it.
        QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_Udiaeresis, Qt::NoModifier, QString::fromUtf8("ü"));
        QApplication::sendEvent(line, &umlaut);
        QTest::keyClick(line, Qt::Key_Return);  // Enter presses the OK button
    });
    EXPECT_EQ(ExecutePasswordDialog(nullptr), "\x81");  // "ü" in code page 850
}

TEST(NewPasswordDialog, OkFollowsTheKeysAndTheCloseQueryGuardsTheDialog) {
    WhenModal(kNewPasswordWindow, [](QWidget* w) {
        auto* d = DialogOf<tcQVDBNewPasswordDialog>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(w->windowTitle(), "Keyroll / Database new password");
        EXPECT_EQ(d->ClientWidth(), 340);
        EXPECT_EQ(d->ClientHeight(), 110);
        // The confirm label sits 30 below the first, with a wider width for its longer caption.
        EXPECT_EQ(Labels(w), (std::vector<std::pair<QString, QRect>>{{"Password:", QRect(10, 10, 70, 20)},
                                                                      {"Confirm Password:", QRect(10, 40, 110, 20)}}));
        EXPECT_EQ(d->PasswordEdit->Widget()->geometry(), QRect(130, 10, 200, 20));
        EXPECT_EQ(d->ConfirmEdit->Widget()->geometry(), QRect(130, 40, 200, 20));
        EXPECT_EQ(Line(d->ConfirmEdit)->echoMode(), QLineEdit::Password);
        // Top 70 with height 30 in a client height of 110: a Bottom of 10.
        EXPECT_EQ(d->OkButton->Widget()->geometry(), QRect(200, 70, 90, 30));

        QLineEdit* first = Line(d->PasswordEdit);
        QLineEdit* second = Line(d->ConfirmEdit);
        const auto ok = [&] { return d->OkButton->Widget()->isEnabled(); };
        EXPECT_FALSE(ok());  // disabled at first

        w->close();  // both empty: refused
        // The refusal shows as the window staying visible.
        EXPECT_TRUE(w->isVisible());

        QTest::keyClick(first, 'x');
        QTest::keyClick(second, 'x');
        EXPECT_TRUE(ok());  // one equal character is enough
        // The first entry now reads "xAb", the second "xa".
        QTest::keyClicks(first, "Ab");
        QTest::keyClicks(second, "a");
        EXPECT_FALSE(ok());
        QTest::keyClick(second, 'b');
        EXPECT_FALSE(ok());  // "xAb" and "xab": letter case counts
        // Two backspaces take "xab" back to "x".
        QTest::keyClick(second, Qt::Key_Backspace);
        QTest::keyClick(second, Qt::Key_Backspace);
        EXPECT_EQ(second->text(), "x");
        QTest::keyClick(second, 'A');
        EXPECT_FALSE(ok());
        QTest::keyClick(second, 'b');
        EXPECT_TRUE(ok());  // enabled with the last character

        QTest::keyClick(first, Qt::Key_Left);  // a key without a character disables OK
        EXPECT_FALSE(ok());
        // The texts are equal, but the click on the disabled button leaves the window open.
        QTest::mouseClick(d->OkButton->Widget(), Qt::LeftButton);
        EXPECT_TRUE(w->isVisible());
        // End puts the caret back after "xAb", so the '1' is appended and gives "xAb1".
        QTest::keyClick(first, Qt::Key_End);
        QTest::keyClick(first, '1');
        EXPECT_FALSE(ok());
        QTest::keyClick(second, '1');  // the next character after which both are equal
        EXPECT_TRUE(ok());

        // The close query looks at the texts as they are.
        QTest::keyClick(second, Qt::Key_Backspace);
        // "xAb1" against "xAb": Escape is refused.
        QTest::keyClick(w, Qt::Key_Escape);
        EXPECT_TRUE(w->isVisible());
        QTest::keyClick(second, '1');
        // Both read "xAb1" again, so OK closes the dialog with that text.
        QTest::mouseClick(d->OkButton->Widget(), Qt::LeftButton);
    });
    EXPECT_EQ(ExecuteNewPasswordDialog(nullptr), "xAb1");

    // An empty pair never matches, and letter case counts.
    EXPECT_FALSE(tcQVDBNewPasswordDialog::PasswordsMatch("", ""));
    EXPECT_TRUE(tcQVDBNewPasswordDialog::PasswordsMatch("a", "a"));
    EXPECT_FALSE(tcQVDBNewPasswordDialog::PasswordsMatch("a", "A"));
}

TEST(NewPasswordDialog, ClosedByTheWindowOnceTheEntriesMatch) {
    WhenModal(kNewPasswordWindow, [](QWidget* w) {
        auto* d = DialogOf<tcQVDBNewPasswordDialog>(w);
        QTest::keyClicks(Line(d->PasswordEdit), "pw");
        QTest::keyClicks(Line(d->ConfirmEdit), "pw");
        // With both entries equal, closing by the window is accepted and answers the text.
        w->close();
    });
    EXPECT_EQ(ExecuteNewPasswordDialog(nullptr), "pw");

    // Enter in the second entry accepts the matching passwords; it is no key that
    // disables OK.
    WhenModal(kNewPasswordWindow, [](QWidget* w) {
        auto* d = DialogOf<tcQVDBNewPasswordDialog>(w);
        QTest::keyClicks(Line(d->PasswordEdit), "pw2");
        QTest::keyClicks(Line(d->ConfirmEdit), "pw2");
        QTest::keyClick(Line(d->ConfirmEdit), Qt::Key_Return);
        // Closes the window itself so that a failure does not leave the call waiting.
        if (w->isVisible()) {
            ADD_FAILURE() << "Enter did not accept the dialog";
            w->close();
        }
    });
    EXPECT_EQ(ExecuteNewPasswordDialog(nullptr), "pw2");
}

TEST(NewPasswordDialog, APasswordThatCannotBeStoredAsTypedIsRefused) {
    WhenModal(kNewPasswordWindow, [](QWidget* w) {
        auto* d = DialogOf<tcQVDBNewPasswordDialog>(w);
        ASSERT_NE(d, nullptr);
        QLineEdit* first = Line(d->PasswordEdit);
        QLineEdit* second = Line(d->ConfirmEdit);
        const auto ok = [&] { return d->OkButton->Widget()->isEnabled(); };
        // Whether the note is shown within the window, independent of the window's own visibility.
        const auto note = [&] { return d->CharsetNote->Widget()->isVisibleTo(w); };
        EXPECT_FALSE(note());
        // Both would be stored as "?x": they are not the same password, nor one
        // that could be kept.
        TypeText(first, QString::fromUtf8("€x"));
        TypeText(second, QString::fromUtf8("Ωx"));
        // Different as typed: OK stays disabled and the note appears.
        EXPECT_FALSE(ok());
        EXPECT_TRUE(note());
        EXPECT_EQ(Labels(w).back().first, "A character typed cannot be stored.");
        second->clear();
        TypeText(second, QString::fromUtf8("€x"));
        EXPECT_FALSE(ok());  // equal as typed, but not storable
        // A text that cannot be stored also makes the close query refuse.
        w->close();
        EXPECT_TRUE(w->isVisible());

        first->clear();
        second->clear();
        // Plain letters in both entries enable OK again and hide the note.
        QTest::keyClicks(first, "ok");
        QTest::keyClicks(second, "ok");
        EXPECT_TRUE(ok());
        EXPECT_FALSE(note());
        QTest::mouseClick(d->OkButton->Widget(), Qt::LeftButton);
    });
    EXPECT_EQ(ExecuteNewPasswordDialog(nullptr), "ok");
}
