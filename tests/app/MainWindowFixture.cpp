#include "MainWindowFixture.h"

#include "platform/core/AppIdentity.h"

#include <QFileDialog>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <memory>

namespace kr::test {

void MakeDatabase(const std::string& file, const std::string& password, const std::vector<TestEntry>& entries) {
    tcKRLDatabase db;
    ASSERT_TRUE(db.CreateDatabase(file, password));
    for (const auto& e : entries) {
        db.CodeID = 0;
        db.CodeName = e.name;
        db.CodeText.Clear();
        if (!e.text.empty()) db.CodeText.SetText(e.text);
        db.WriteCode(-1);
    }
    ASSERT_TRUE(db.CloseDatabase());
}

namespace {
std::vector<std::string> Entries(tcKRLDatabase& db) {
    std::vector<std::string> out;
    for (int row = 0; row < db.GetCodeCount(); ++row) {
        db.ReadCode(row);
        if (db.CodeID == -1) continue;
        std::string s = db.CodeName + "=";
        for (int i = 0; i < db.CodeText.Count(); ++i) s += (i ? "|" : "") + db.CodeText.Get(i);
        out.push_back(s);
    }
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

std::vector<std::string> StoredEntries(const std::string& file, const std::string& password) {
    tcKRLDatabase db;
    db.OpenReadOnly = true;  // also while the window has it open
    if (!db.OpenDatabase(file, password)) return {"<cannot open>"};
    auto out = Entries(db);
    db.DiscardDatabase();
    return out;
}

std::vector<std::string> OpenEntries() { return Entries(*CodesDB); }

namespace {
// The answers of one command. Each step waits on a timer of its own, made before
// the previous answer acts: an answer may open the next window from inside its
// own click, and a timer does not fire again while its handler runs.
struct Script {
    bool done = false;          // the command has returned
    bool failed = false;        // from now on every modal window is closed
    QTimer* timer = nullptr;    // the step that waits now
    std::string waitingFor;     // its window; empty: it only watches for strays
};

void Step(std::shared_ptr<Script> script, std::vector<TAnswer> answers) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer();
    script->timer = timer;
    script->waitingFor = answers.empty() ? std::string() : Describe(answers.front().window);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kModalWaitMs);
    QObject::connect(timer, &QTimer::timeout, [timer, before, deadline, script, answers = std::move(answers)] {
        const auto stop = [timer, script] {
            timer->stop();
            timer->deleteLater();
            if (script->timer == timer) script->timer = nullptr;
        };
        QWidget* w = QApplication::activeModalWidget();
        const bool fresh = w && w != before.data() && !IsAnswered(w);
        const bool late = std::chrono::steady_clock::now() > deadline;
        const auto fail = [script] {
            // The command goes on and may open more windows: none may wait for an answer.
            script->failed = true;
            CloseModalWindows();
        };
        if (script->failed) {
            if (w) CloseModalWindows();
            return;
        }
        if (answers.empty()) {
            // Every expected window was answered: any further one is a fault, and
            // so is an answered one that stays open.
            if (fresh || (late && w)) {
                ADD_FAILURE() << (fresh ? "unexpected " : "still open: ") << Describe(w);
                fail();
            }
            return;
        }
        const TAnswer& answer = answers.front();
        if (fresh && IsWindow(w, answer.window)) {
            stop();
            MarkAnswered(w);
            Step(script, {answers.begin() + 1, answers.end()});
            answer.act(w);
        } else if (fresh || late) {
            if (fresh)
                ADD_FAILURE() << "expected " << Describe(answer.window) << ", found " << Describe(w);
            else
                ADD_FAILURE() << "no " << Describe(answer.window) << " opened"
                              << (w ? ", still open: " + Describe(w) : std::string());
            fail();
        }
    });
    timer->start(10);
}

// Runs `body` with its windows answered.
void Answered(const std::function<void()>& body, std::vector<TAnswer> answers) {
    auto script = std::make_shared<Script>();
    Step(script, std::move(answers));
    body();
    script->done = true;
    if (script->timer) {
        if (!script->waitingFor.empty() && !script->failed) ADD_FAILURE() << "no " << script->waitingFor << " opened";
        delete script->timer;
        script->timer = nullptr;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

const ModalWindow kOpenFileWindow = FileDialogWindow(QString::fromUtf8("Datenbank öffnen"));
const ModalWindow kNewFileWindow = FileDialogWindow("Create new file");

void TypeInto(QWidget* w, const std::string& password) {
    for (QLineEdit* e : w->findChildren<QLineEdit*>()) TypeText(e, QString::fromUtf8(password.c_str()));
    ClickButton(w, "Ok");
}
} // namespace

TAnswer TypePassword(const std::string& password) {
    return {FormWindowOf("tcQVDBPasswordDialog", "Keyroll / Database password"),
            [password](QWidget* w) { TypeInto(w, password); }};
}

TAnswer TypeNewPassword(const std::string& password) {
    return {FormWindowOf("tcQVDBNewPasswordDialog", "Keyroll / Database new password"),
            [password](QWidget* w) { TypeInto(w, password); }};
}

TAnswer ChooseToOpen(const std::string& fileName) {
    return {kOpenFileWindow, [fileName](QWidget* w) { AcceptFile(w, fileName); }};
}

TAnswer ChooseToCreate(const std::string& fileName) {
    return {kNewFileWindow, [fileName](QWidget* w) { AcceptFile(w, fileName); }};
}

TAnswer CancelToOpen() {
    return {kOpenFileWindow, [](QWidget* w) { static_cast<QDialog*>(w)->reject(); }};
}

TAnswer ClickBox(const QString& button, std::vector<std::string>* texts) {
    return {MessageBoxWindow(), [button, texts](QWidget* w) {
                if (texts) texts->push_back(MessageText(w));
                ClickButton(w, button);
            }};
}

void MainWindowTest::SetUp() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = TempDir(std::string(info->name()));
    fileA = dir + "a.KYRDB";
    fileB = dir + "b.KYRDB";
    uKeyrollInitialization();
    // One QApplication serves every test: a closed main window must not end its loops.
    QApplication::setQuitOnLastWindowClosed(false);
}

void MainWindowTest::TearDown() { Stop(); }

void MainWindowTest::Start(const std::vector<std::string>& args, std::vector<TAnswer> answers) {
    argStore_ = {"keyroll"};
    argStore_.insert(argStore_.end(), args.begin(), args.end());
    argv_.clear();
    for (auto& a : argStore_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    argc_ = static_cast<int>(argStore_.size());
    app = new TApplication(argc_, argv_.data(), dir);
    app->ProgramName = kProgramName;
    app->Title = kProgramTitle;
    app->VersionMajor = kVersionMajor;
    app->VersionMinor = kVersionMinor;
    Answered([&] { app->CreateForm(form); }, std::move(answers));
    form->Show();
    ShowActive(form->Window());
}

void MainWindowTest::Stop(std::vector<TAnswer> answers) {
    if (app && app->Terminated()) {
        // Ending the application outside its loop leaves Qt refusing every later
        // loop (a message box of OnDestroy); a loop of its own that ends clears it.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    Answered([&] { delete app; }, std::move(answers));
    app = nullptr;
    form = nullptr;
}

void MainWindowTest::Run(const std::function<void()>& command, std::vector<TAnswer> answers) {
    Answered(command, std::move(answers));
    // The window becomes active again once a dialog is gone; focus changes need that.
    if (form && form->Window()->isVisible()) ShowActive(form->Window());
}

std::vector<std::string> MainWindowTest::ListItems() const {
    std::vector<std::string> items;
    for (int i = 0; i < form->lbCodes->Items().Count(); ++i) items.push_back(form->lbCodes->Items().Get(i));
    return items;
}

void MainWindowTest::Select(const std::string& name) {
    const int index = form->lbCodes->Items().IndexOf(name);
    ASSERT_GE(index, 0) << name;
    // A click, as the user selects: the focus moves to the list first.
    auto* list = qobject_cast<QListView*>(form->lbCodes->Widget());
    ASSERT_NE(list, nullptr);
    list->scrollTo(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(index, 0)).center());
    // Leaving an edit may have re-sorted the list on the way: the item counts, not its place.
    const int selected = form->lbCodes->ItemIndex();
    ASSERT_GE(selected, 0) << name;
    ASSERT_EQ(form->lbCodes->Items().Get(selected), name);
}

} // namespace kr::test
