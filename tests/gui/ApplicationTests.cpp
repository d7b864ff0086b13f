#include "GuiTestSupport.h"
#include "SampleForm.h"

#include "platform/gui/Application.h"
#include "platform/gui/FormWindow.h"
#include "platform/gui/MessageBox.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace kr;
using namespace kr::test;

namespace {
std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(Application, IdentitySettingsAndLog) {
    const std::string dir = TempDir("identity");
    int argc = 2;
    char name[] = "keyroll", log[] = "-LOG";
    char* argv[] = {name, log, nullptr};
    {
        TApplication app(argc, argv, dir);
        EXPECT_EQ(Application, &app);
        app.VersionMajor = 1;
        app.VersionMinor = 5;
        EXPECT_EQ(app.VersionText(), "1.05");
        app.VersionMinor = 12;
        EXPECT_EQ(app.VersionText(), "1.12");
        app.VersionMinor = 5;
        EXPECT_EQ(app.Parameters().Count(), 1);
        EXPECT_EQ(app.ProgramDir().back(), '/');

        TBaseIniFile& ini = app.ProgramIniFile();
        EXPECT_EQ(ini.FileName(), dir + "Keyroll.INI");
        EXPECT_FALSE(ini.ReadBool("Data", "Backup", false));  // missing: the default
        EXPECT_TRUE(ini.ReadBool("Data", "Backup", true));
        ini.WriteBool("Data", "Backup", true);
        EXPECT_NE(ReadFile(dir + "Keyroll.INI").find("[Data]\nBackup=1"), std::string::npos);
        ini.WriteBool("Data", "Backup", false);
        EXPECT_NE(ReadFile(dir + "Keyroll.INI").find("Backup=0"), std::string::npos);
        ini.WriteString("Data", "ExpImpFilename", "/tmp/KEYS.csv");

        // The help acts only with a help file found at start; the settings may name it.
        std::ofstream(dir + "Keyroll.HLP") << "help";
        ini.WriteString("Program", "HelpFile", dir + "Keyroll.HLP");
        app.Run();  // no main form: only the help is looked up
        EXPECT_TRUE(app.Help().Installed());

        ASSERT_TRUE(app.Log().Enabled());
        app.Log().Add("ResetForm");
        EXPECT_NE(ReadFile(dir + "Keyroll.LOG").find("ResetForm"), std::string::npos);
    }
    EXPECT_EQ(Application, nullptr);
    TBaseIniFile again(dir + "Keyroll.INI");
    EXPECT_FALSE(again.ReadBool("Data", "Backup", true));
    EXPECT_EQ(again.ReadString("Data", "ExpImpFilename", ""), "/tmp/KEYS.csv");
    EXPECT_EQ(again.ReadString("Program", "Version", ""), "1.05");

    int argc1 = 1;
    TApplication quiet(argc1, argv, dir);
    EXPECT_FALSE(quiet.Log().Enabled());
}

TEST(Application, RunShowsTheMainFormUntilItCloses) {
    RegisterSampleForm();
    const std::string dir = TempDir("run");
    int argc = 1;
    char name[] = "keyroll";
    char* argv[] = {name, nullptr};
    TApplication app(argc, argv, dir);
    app.ProgramName = "Keyroll";
    app.Title = "Keyroll";

    TfrmSample* frm = nullptr;
    app.CreateForm(frm);
    ASSERT_NE(frm, nullptr);
    EXPECT_EQ(app.MainForm(), frm);
    int setupShows = 0;
    frm->OnSetupShow = [&](TComponent*) { ++setupShows; };

    // Run: no help file, OnSetupShow once, the loop ends when the main form closes.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(frm->Window()));
        QTest::keyClick(frm->Window(), Qt::Key_F4, Qt::AltModifier);
    });
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [&] {
        ADD_FAILURE() << "the main form did not close";
        app.Terminate();
    });
    failSafe.start(5000);
    app.Run();
    EXPECT_FALSE(app.Help().Installed());
    EXPECT_FALSE(app.Help().Contents());
    EXPECT_EQ(setupShows, 1);
    EXPECT_TRUE(app.Terminated());
}

TEST(Application, ExceptionInAHandlerAsksToTerminate) {
    RegisterSampleForm();
    int argc = 1;
    char name[] = "keyroll";
    char* argv[] = {name, nullptr};
    TApplication app(argc, argv, TempDir("exception"));
    app.Title = "Keyroll";
    TfrmSample* frm = nullptr;
    app.CreateForm(frm);
    ShowActive(frm->Window());

    std::string text;
    WhenModal(MessageBoxWindow(), [&](QWidget* box) {
        text = MessageText(box);
        EXPECT_EQ(box->windowTitle(), "Keyroll");
        ClickButton(box, "No");
    });
    QTest::mouseClick(frm->btnFail->Widget(), Qt::LeftButton);
    EXPECT_EQ(text, "Disk full\n\nTerminate program ?");
    EXPECT_FALSE(app.Terminated());  // No goes on
    EXPECT_TRUE(frm->Window()->isVisible());

    WhenModal(MessageBoxWindow(), [](QWidget* box) { ClickButton(box, "Yes"); });
    QTest::mouseClick(frm->btnFail->Widget(), Qt::LeftButton);
    EXPECT_TRUE(app.Terminated());  // Yes ends the program
}

TEST(Application, WithoutADisplayTheMainFormEndsOnceAndNothingAsks) {
    RegisterSampleForm();
    int argc = 1;
    char name[] = "keyroll";
    char* argv[] = {name, nullptr};
    const struct {
        const char* name;
        bool closedBefore;  // the window's own close had run when the display went
    } cases[] = {{"open window", false}, {"window closed already", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TApplication app(argc, argv, TempDir("nodisplay"));
        TfrmSample* frm = nullptr;
        app.CreateForm(frm);
        int queries = 0, destroys = 0;
        TModalResult asked = mrNone;
        frm->OnCloseQuery = [&](TComponent*, bool&) { ++queries; };
        frm->OnDestroy = [&](TComponent*) {
            ++destroys;
            // A failed save would ask here: the box answers as closed, without showing.
            asked = MessageBox("Try again?", mtError, mbYesNo);
        };
        // A box shown all the same would wait for an answer: closed here, and told.
        QTimer failSafe;
        failSafe.setSingleShot(true);
        QObject::connect(&failSafe, &QTimer::timeout, [] {
            ADD_FAILURE() << "a box was shown";
            if (QWidget* box = QApplication::activeModalWidget()) box->close();
        });
        failSafe.start(3000);
        ShowActive(frm->Window());
        if (c.closedBefore) {
            ASSERT_TRUE(frm->Close());
        }
        EXPECT_EQ(queries, c.closedBefore ? 1 : 0);
        app.EndWithoutDisplay();
        app.EndWithoutDisplay();
        EXPECT_TRUE(app.DisplayLost());
        EXPECT_TRUE(app.Terminated());
        EXPECT_EQ(queries, 1);
        EXPECT_EQ(destroys, 1);
        EXPECT_EQ(asked, mrNo);
    }
}

// The display goes while the main form's ending waits in a box (the question of a
// close): the ending runs to its end at once, the box answered as closed, before
// the program ends.
TEST(Application, WithoutADisplayAnEndingThatWaitsInABoxRunsToItsEnd) {
    RegisterSampleForm();
    int argc = 1;
    char name[] = "keyroll";
    char* argv[] = {name, nullptr};
    TApplication app(argc, argv, TempDir("nodisplayending"));
    app.Title = "Keyroll";
    TfrmSample* frm = nullptr;
    app.CreateForm(frm);
    std::vector<TModalResult> answers;
    int ended = 0, endedWhenLost = -1;
    frm->OnDestroy = [&](TComponent*) {
        answers.push_back(MessageBox("Replace it?", mtConfirmation, mbYesNoDefaultNo));
        ++ended;
    };
    // Closed, the main form ends the message loop; its ending runs after that.
    QTimer::singleShot(0, [&] { frm->Close(); });
    app.Run();
    WhenModal(MessageBoxWindow(), [&](QWidget* box) {
        app.EndWithoutDisplay();
        endedWhenLost = ended;
        // Only a test goes on from here: the box left behind is closed.
        box->close();
    });
    frm->BeforeDestruction();  // as the application's end runs it
    EXPECT_EQ(endedWhenLost, 1);
    ASSERT_FALSE(answers.empty());
    EXPECT_EQ(answers[0], mrNo);
}
