// What ends the program, or takes the window away, never loses an edit and never
// makes a database the user did not confirm: another program activated, a close
// request from the task bar, SIGTERM (a session end, kill) through the program's
// own signal handling.
#include "MainWindowFixture.h"

#include "platform/core/FileUtils.h"
#include "platform/gui/EventGuard.h"
#include "platform/gui/TerminationSignal.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QWindow>

#include <csignal>
#include <functional>
#include <unistd.h>

using namespace kr;
using namespace kr::test;
using Strings = std::vector<std::string>;

namespace {

QWidget* MemoArea(TfrmKeyroll* form) { return static_cast<QAbstractScrollArea*>(form->edText->Widget())->viewport(); }

void WaitUntilEnded(TApplication* app) {
    EXPECT_TRUE(QTest::qWaitFor([app] { return app->Terminated(); }, kModalWaitMs)) << "the program did not end";
}

// As a session end or kill ends the program: the signal reaches its own handler.
void SendSigterm(TApplication* app) {
    CloseMainFormOnTermination();
    ::kill(::getpid(), SIGTERM);
    WaitUntilEnded(app);
}

// As the task bar closes a window: a close request to the window, not a command of it.
void RequestClose(TfrmKeyroll* form, TApplication* app) {
    QCloseEvent close;
    QApplication::sendEvent(form->Window()->windowHandle(), &close);
    WaitUntilEnded(app);
}

} // namespace

TEST_F(MainWindowTest, WhatIsTypedIsStoredWhenAnotherProgramIsActivatedAndWhateverEndsTheProgram) {
    const struct Edit {
        const char* name;
        std::function<void(TfrmKeyroll*)> type;
        std::string stored;
        std::function<int(TfrmKeyroll*)> caret;  // where the user stopped typing
    } edits[] = {
        {"text typed",
         [](TfrmKeyroll* f) {
             QTest::mouseClick(MemoArea(f), Qt::LeftButton);
             QTest::keyClick(f->edText->Widget(), Qt::Key_End, Qt::ControlModifier);
             QTest::keyClicks(f->edText->Widget(), " more");
         },
         "a=1 more", [](TfrmKeyroll* f) { return f->edText->SelStart(); }},
        {"name typed",
         [](TfrmKeyroll* f) {
             QTest::mouseClick(f->edValue->Widget(), Qt::LeftButton);
             QTest::keyClick(f->edValue->Widget(), Qt::Key_End);
             QTest::keyClicks(f->edValue->Widget(), "lpha");
         },
         "alpha=1", [](TfrmKeyroll* f) { return f->edValue->SelStart(); }},
    };
    const struct Ending {
        const char* name;
        std::function<void(TfrmKeyroll*, TApplication*)> end;
    } endings[] = {
        {"SIGTERM", [](TfrmKeyroll*, TApplication* a) { SendSigterm(a); }},
        {"close request", [](TfrmKeyroll* f, TApplication* a) { RequestClose(f, a); }},
    };
    int run = 0;
    for (const Edit& edit : edits)
        for (const Ending& ending : endings) {
            SCOPED_TRACE(std::string(edit.name) + ", then " + ending.name);
            const std::string file = dir + std::to_string(++run) + ".KYRDB";
            MakeDatabase(file, "pa", {{"a", "1"}});
            Start({file, "-Ppa"});
            Select("a");
            edit.type(form);
            const int caret = edit.caret(form);
            {
                OtherProgram other;
                ASSERT_FALSE(form->Window()->isActiveWindow());
                // Leaving the window stores the entry; the caret stays where it was.
                EXPECT_EQ(OpenEntries(), Strings{edit.stored});
                EXPECT_EQ(edit.caret(form), caret);
                ending.end(form, app);
            }
            Stop();
            EXPECT_EQ(StoredEntries(file, "pa"), Strings{edit.stored});
        }
}

TEST_F(MainWindowTest, CopyToClipboardThenSigtermStoresTheText) {
    MakeDatabase(fileA, "pa", {{"a", "1"}});
    Start({fileA, "-Ppa"});
    Select("a");
    QTest::mouseClick(MemoArea(form), Qt::LeftButton);
    QTest::keyClick(form->edText->Widget(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(form->edText->Widget(), "23");
    // The box closes, and nothing makes the window active again.
    WhenModal(MessageBoxWindow(), [](QWidget* box) { ClickButton(box, "OK"); });
    form->miCdCopyToClipboard->Action()->trigger();
    EXPECT_EQ(OpenEntries(), Strings{"a=123"});  // the command stored it first
    SendSigterm(app);
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"a=123"});
}

TEST_F(MainWindowTest, TextDroppedWhileAnotherProgramIsActiveIsStoredOnClose) {
    MakeDatabase(fileA, "pa", {{"a", ""}});
    Start({fileA, "-Ppa"});
    Select("a");
    OtherProgram other;
    // Dragged from the other program onto the memo, which never gets the focus.
    QMimeData data;
    data.setText("dropped");
    QWidget* area = MemoArea(form);
    const QPoint at = area->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(area, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(area, &drop);
    ASSERT_EQ(form->edText->Text(), "dropped");
    RequestClose(form, app);
    Stop();
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"a=dropped"});
}

TEST_F(MainWindowTest, SigtermWhileANewPasswordIsUnconfirmedCreatesNothing) {
    const struct {
        const char* name;
        bool typeConfirmation;
    } cases[] = {{"password typed, confirmation not", false}, {"both typed, OK not pressed", true}};
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir + "new" + std::to_string(++run) + ".KYRDB";
        Start();
        const TAnswer typeThenEnd{FormWindowOf("tcQVDBNewPasswordDialog", "Keyroll / Database new password"),
                                  [&c](QWidget* dialog) {
                                      const auto entries = dialog->findChildren<QLineEdit*>();
                                      ASSERT_EQ(entries.size(), 2);
                                      TypeText(entries[0], "secret");
                                      if (c.typeConfirmation) TypeText(entries[1], "secret");
                                      CloseMainFormOnTermination();
                                      ::kill(::getpid(), SIGTERM);
                                  }};
        Run([&] { form->mnuFiNew->Action()->trigger(); }, {ChooseToCreate(file), typeThenEnd});
        WaitUntilEnded(app);
        Stop();
        EXPECT_FALSE(FileExists(file));
    }
}

// An error that reaches the message loop asks "Terminate program ?"; Yes ends the
// program with its window still shown and the focus in an edit. What was typed
// is stored as the window ends; the edit loses the focus only as its widget is
// freed, after the window's handlers are gone, and nothing may pass that on to them.
TEST_F(MainWindowTest, TerminateProgramWithTheFocusInAnEditEndsCleanly) {
    MakeDatabase(fileA, "pa", {{"e", "text"}});
    for (const bool memo : {true, false}) {
        SCOPED_TRACE(memo ? "the text" : "the name");
        Start({fileA, "-Ppa"});
        Select("e");
        QWidget* edit = memo ? MemoArea(form) : form->edValue->Widget();
        QTest::mouseClick(edit, Qt::LeftButton);
        ASSERT_TRUE(form->Window()->focusWidget() == (memo ? form->edText->Widget() : edit));
        QTest::keyClicks(edit, "X");
        Run([] { Guarded([] { throw std::runtime_error("broken"); }); }, {ClickBox("Yes")});
        WaitUntilEnded(app);
        Stop();
    }
    // What was typed is stored, and the database written.
    EXPECT_EQ(StoredEntries(fileA, "pa"), Strings{"eX=textX"});
}
