// Every way of pasting into the one-line and the multi-line entry (the context
// menu, the middle button's X11 selection, a drop) refuses a text with a character
// that code page 850 lacks and says which one, as Ctrl+V does; a text it can hold
// goes in the same way. The middle button pastes only where the platform has a
// selection: the test program runs once more on a private X server for it.
#include "GuiTestSupport.h"

#include "platform/gui/Dialog.h"
#include "platform/gui/Edit.h"
#include "platform/gui/Memo.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QDrag>
#include <QKeyEvent>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace kr;
using namespace kr::test;

namespace {

const std::string kRefused = "The text is not pasted: the character \"€\" cannot be stored.";

// The name edit and the memo on a dialog, as the main window has them.
class PastePaths : public ::testing::Test {
protected:
    void SetUp() override {
        dialog.reset(CreateComponent<TDialog>(nullptr));
        dialog->SetCaption("Paste");
        dialog->SetClientSize(300, 200);
        edit = NewControl<TEdit>(dialog.get(), dialog.get(), 10, 160, 200, 20);
        memo = NewControl<TMemo>(dialog.get(), dialog.get(), 10, 10, 200, 100);
        memo->SetMaxLength(255);
        dialog->Show();
    }

    struct Target {
        const char* name;
        QWidget* mouse;  // where the user points: the memo's text area, the edit itself
        std::function<std::string()> text;
    };
    std::vector<Target> Targets() {
        return {{"edit", edit->Widget(), [this] { return edit->Text(); }},
                {"memo", static_cast<QAbstractScrollArea*>(memo->Widget())->viewport(),
                 [this] { return memo->Text(); }}};
    }

    // Pastes `text` into the target the given way; answers the message shown, if any.
    std::string PasteAndAnswer(const std::function<void()>& paste) {
        std::string message;
        bool answered = false;
        WhenModal(MessageBoxWindow(), [&](QWidget* box) {
            message = MessageText(box);
            answered = true;
            ClickButton(box, "OK");
        });
        paste();
        // A refused drop says why once the drop is over.
        EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kModalWaitMs));
        return message;
    }

    TOwnedPtr<TDialog> dialog;
    TEdit* edit = nullptr;
    TMemo* memo = nullptr;
};

void ChoosePasteFromContextMenu(QWidget* target) {
    const QPoint at = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "no context menu";
    for (QAction* action : menu->actions())
        if (action->text().remove(u'&').startsWith(QStringLiteral("Paste"))) {
            ASSERT_TRUE(action->isEnabled());
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    menu->close();
    ADD_FAILURE() << "no Paste in the context menu";
}

} // namespace

TEST_F(PastePaths, ContextMenuSaysWhyItRefuses) {
    for (const Target& t : Targets()) {
        SCOPED_TRACE(t.name);
        QApplication::clipboard()->setText(QString::fromUtf8("x€y"));
        EXPECT_EQ(PasteAndAnswer([&] { ChoosePasteFromContextMenu(t.mouse); }), kRefused);
        EXPECT_EQ(t.text(), "");
        QApplication::clipboard()->setText(QString::fromUtf8("é"));
        ChoosePasteFromContextMenu(t.mouse);
        EXPECT_EQ(t.text(), "\x82");  // code page 850
    }
}

TEST_F(PastePaths, MiddleButtonSaysWhyItRefuses) {
    if (!QApplication::clipboard()->supportsSelection()) GTEST_SKIP() << "no X11 selection on this platform";
    for (const Target& t : Targets()) {
        SCOPED_TRACE(t.name);
        QApplication::clipboard()->setText(QString::fromUtf8("x€y"), QClipboard::Selection);
        EXPECT_EQ(PasteAndAnswer([&] { QTest::mouseClick(t.mouse, Qt::MiddleButton); }), kRefused);
        EXPECT_EQ(t.text(), "");
        QApplication::clipboard()->setText(QString::fromUtf8("é"), QClipboard::Selection);
        QTest::mouseClick(t.mouse, Qt::MiddleButton);
        EXPECT_EQ(t.text(), "\x82");
    }
}

TEST_F(PastePaths, ADropSaysWhyItRefusesAndIsNotTaken) {
    for (const Target& t : Targets()) {
        SCOPED_TRACE(t.name);
        bool taken = true;
        // Refused, the drop is not taken: a move leaves the text in the program it came from.
        EXPECT_EQ(PasteAndAnswer([&] { taken = DropText(t.mouse, QString::fromUtf8("x€y")); }), kRefused);
        EXPECT_FALSE(taken);
        EXPECT_EQ(t.text(), "");
        EXPECT_TRUE(DropText(t.mouse, QString::fromUtf8("é")));
        EXPECT_EQ(t.text(), "\x82");
    }
}

namespace {
// A real drag on the X server, from a window of the test's own: the button is
// pressed there, the drag starts, and xdotool carries the pointer onto `target`
// and lets go. Answers what the drag source is told; Escape ends a drag that
// never reaches its drop, so the test fails and does not hang.
Qt::DropAction DragOnto(QWidget* target, const QString& text) {
    QWidget source;
    source.setWindowTitle("drag source");
    source.setGeometry(600, 400, 120, 80);
    ShowActive(&source);
    const QPoint from = source.mapToGlobal(source.rect().center());
    const QPoint to = target->mapToGlobal(target->rect().center());
    const auto xdotool = [](const QStringList& args) {
        QProcess p;
        p.start("xdotool", args);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    };
    if (!xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"}))
        ADD_FAILURE() << "xdotool could not press the button";
    auto* drag = new QDrag(&source);
    auto* data = new QMimeData();
    data->setText(text);
    drag->setMimeData(data);
    QProcess carry;
    QTimer::singleShot(0, [&] {
        carry.start("xdotool", {"mousemove", "--sync", QString::number(to.x() - 5), QString::number(to.y()), "sleep",
                                "0.2", "mousemove", "--sync", QString::number(to.x()), QString::number(to.y()),
                                "sleep", "0.2", "mouseup", "1"});
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the drag did not end";
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&source, &escape);
    });
    giveUp.start(kModalWaitMs);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    giveUp.stop();
    carry.waitForFinished(10000);
    return action;
}
} // namespace

// What a drop refuses: a character the file cannot hold, more than the room left.
struct RefusedText {
    const char* name;
    QString text;
    std::string message;
};
std::vector<RefusedText> RefusedTexts() {
    return {{"a character code page 850 lacks", QString::fromUtf8("x€y"), kRefused},
            {"300 characters", QString(300, u'x'),
             "The text is not pasted: it has 300 characters, and there is room for 255 more."}};
}

// A refused drop is never answered as a move, neither while the text is dragged
// over the entry nor when it is let go: the source keeps its text.
TEST_F(PastePaths, ARefusedDropIsNeverAnsweredAsAMove) {
    for (const Target& t : Targets())
        for (const RefusedText& r : RefusedTexts()) {
            SCOPED_TRACE(std::string(t.name) + ", " + r.name);
            bool taken = true;
            Qt::DropAction moveAnswer = Qt::MoveAction;
            EXPECT_EQ(PasteAndAnswer([&] { taken = DropText(t.mouse, r.text, &moveAnswer); }), r.message);
            EXPECT_NE(moveAnswer, Qt::MoveAction);
            EXPECT_FALSE(taken);
            EXPECT_EQ(t.text(), "");
        }
}

TEST_F(PastePaths, ARefusedDropTellsItsSourceNothingWasDone) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "a real drag needs an X server";
    for (const Target& t : Targets()) {
        for (const RefusedText& r : RefusedTexts()) {
            SCOPED_TRACE(std::string(t.name) + ", " + r.name);
            Qt::DropAction action = Qt::MoveAction;
            EXPECT_EQ(PasteAndAnswer([&] { action = DragOnto(t.mouse, r.text); }), r.message);
            EXPECT_EQ(action, Qt::IgnoreAction);
            EXPECT_EQ(t.text(), "");
        }
        SCOPED_TRACE(t.name);
        EXPECT_EQ(DragOnto(t.mouse, QString::fromUtf8("é")), Qt::MoveAction);
        EXPECT_EQ(t.text(), "\x82");
    }
}
