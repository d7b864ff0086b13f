#include "MainWindowFixture.h"

#include "platform/core/AppIdentity.h"

#include <QFileDialog>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include <algorithm>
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
    if (!db.OpenDatabase(file, password)) return {"<cannot open>"};
    auto out = Entries(db);
    db.DiscardDatabase();
    return out;
}

std::vector<std::string> OpenEntries() { return Entries(*CodesDB); }

void AnswerInTurn(std::vector<TAnswer> answers) {
    if (answers.empty()) return;
    // A dialog that is answered is marked: the next one may live at the same address.
    auto* timer = new QTimer();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answers = std::move(answers)] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && !w->property("krAnswered").toBool()) {
            timer->stop();
            timer->deleteLater();
            w->setProperty("krAnswered", true);
            AnswerInTurn({answers.begin() + 1, answers.end()});
            answers.front()(w);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window opened";
        }
    });
    timer->start(10);
}

TAnswer TypePassword(const std::string& password) {
    return [password](QWidget* w) {
        for (QLineEdit* e : w->findChildren<QLineEdit*>()) QTest::keyClicks(e, QString::fromStdString(password));
        ClickButton(w, "Ok");
    };
}

TAnswer ChooseFile(const std::string& fileName) {
    return [fileName](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(fileName));
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    };
}

TAnswer CancelDialog() {
    return [](QWidget* w) { w->close(); };
}

TAnswer ClickBox(const QString& button, std::vector<std::string>* texts) {
    return [button, texts](QWidget* w) {
        if (texts) texts->push_back(MessageText(w));
        ClickButton(w, button);
    };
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

void MainWindowTest::Start(const std::vector<std::string>& args) {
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
    app->CreateForm(form);
    form->Show();
    ShowActive(form->Window());
}

void MainWindowTest::Stop() {
    if (app && app->Terminated()) {
        // Ending the application outside its loop leaves Qt refusing every later
        // loop (a message box of OnDestroy); a loop of its own that ends clears it.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
    delete app;
    app = nullptr;
    form = nullptr;
}

void MainWindowTest::Run(const std::function<void()>& command, std::vector<TAnswer> answers) {
    AnswerInTurn(std::move(answers));
    command();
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
    auto* list = qobject_cast<QListWidget*>(form->lbCodes->Widget());
    ASSERT_NE(list, nullptr);
    list->scrollToItem(list->item(index));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(index)).center());
    ASSERT_EQ(form->lbCodes->ItemIndex(), index);
}

} // namespace kr::test
