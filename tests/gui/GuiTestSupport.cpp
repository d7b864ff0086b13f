#include "GuiTestSupport.h"
#include "tests/TempFolders.h"

#include "platform/gui/Form.h"
#include "platform/gui/FormWindow.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace kr::test {

namespace {
// Every GUI test program runs inside one QApplication on the offscreen platform,
// with a configuration folder of its own: Qt's file dialog writes its history
// there, and the user's own settings stay untouched.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        config_ = std::filesystem::temp_directory_path() / ("krgui_config_" + std::to_string(::getpid()));
        std::filesystem::create_directories(config_);
        ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
        app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override {
        delete app_;
        std::error_code ec;
        std::filesystem::remove_all(config_, ec);
    }

private:
    int argc_ = 1;
    char name_[16] = "gui_tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
    std::filesystem::path config_;
};
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

std::string Kind(QWidget* w) {
    if (auto* fw = dynamic_cast<FormWindow*>(w); fw && fw->Form()) return fw->Form()->ClassName();
    return w->metaObject()->className();
}

} // namespace

bool IsWindow(QWidget* w, const ModalWindow& expected) {
    const bool kind = dynamic_cast<FormWindow*>(w) ? Kind(w) == expected.kind : w->inherits(expected.kind.c_str());
    return kind && w->windowTitle() == expected.title;
}

ModalWindow MessageBoxWindow(const QString& title) { return {"QMessageBox", title}; }
ModalWindow FileDialogWindow(const QString& title) { return {"QFileDialog", title}; }
ModalWindow FormWindowOf(const std::string& className, const QString& title) { return {className, title}; }

void MarkAnswered(QWidget* window) {
    window->setProperty("krAnswered", true);
    if (auto* d = qobject_cast<QDialog*>(window))
        QObject::connect(d, &QDialog::finished, d, [d] { d->setProperty("krAnswered", false); },
                         Qt::SingleShotConnection);
}

bool IsAnswered(QWidget* window) { return window->property("krAnswered").toBool(); }

std::string Describe(QWidget* window) { return Describe(ModalWindow{Kind(window), window->windowTitle()}); }

std::string Describe(const ModalWindow& window) { return window.kind + " '" + window.title.toStdString() + "'"; }

void CloseModalWindows() {
    // Innermost first: each exec() returns to the one below it.
    for (int guard = 0; guard < 20; ++guard) {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        if (auto* d = qobject_cast<QDialog*>(w))
            d->QDialog::done(QDialog::Rejected);  // past any close query
        else
            w->hide();
    }
}

void WhenModal(const ModalWindow& expected, std::function<void(QWidget*)> answer) {
    // A guarded pointer: a window destroyed meanwhile reads as null, so a new one
    // created at the same address is not taken for it.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer();
    auto deadline = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now() +
                                                                            std::chrono::milliseconds(kModalWaitMs));
    auto failed = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [=, answer = std::move(answer)] {
        const auto stop = [timer] {
            timer->stop();
            timer->deleteLater();
        };
        QWidget* w = QApplication::activeModalWidget();
        const bool late = std::chrono::steady_clock::now() > *deadline;
        if (*failed) {
            // The code under test goes on and may open more windows: close them
            // for a while, so that none waits for an answer that never comes.
            if (w) CloseModalWindows();
            if (late) stop();
            return;
        }
        const bool fresh = w && w != before.data() && !IsAnswered(w);
        if (fresh && IsWindow(w, expected)) {
            stop();
            MarkAnswered(w);
            answer(w);
            return;
        }
        if (!fresh && !late) return;
        if (fresh)
            ADD_FAILURE() << "expected " << Describe(expected) << ", found " << Describe(w);
        else
            ADD_FAILURE() << "no " << Describe(expected) << " opened"
                          << (w ? ", still open: " + Describe(w) : std::string());
        *failed = true;
        *deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kModalWaitMs);
        CloseModalWindows();
    });
    timer->start(10);
}

std::string MessageText(QWidget* box) {
    auto* m = qobject_cast<QMessageBox*>(box);
    return m ? m->text().toStdString() : std::string();
}

void ClickButton(QWidget* dialog, const QString& text) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        QString t = b->text();
        t.remove(u'&');
        if (t == text) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString() << " in " << Describe(dialog);
}

void AcceptFile(QWidget* fileDialog, const std::string& path) {
    auto* dialog = qobject_cast<QFileDialog*>(fileDialog);
    auto* edit = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
    if (!edit) {
        ADD_FAILURE() << "not a file dialog with a name edit: " << Describe(fileDialog);
        CloseModalWindows();
        return;
    }
    // The dialog resolves the typed name against its own folder. A whole path typed
    // while the edit has no focus (a busy machine activates windows late) lets the
    // dialog select that file and put back its bare name, which would then be taken
    // as relative to whatever folder the dialog showed; so the test goes to the
    // folder first and types the bare name.
    const QFileInfo info(QString::fromStdString(path));
    dialog->setDirectory(info.absolutePath());
    // A selection in the views wins over the typed name: none may be left.
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
        if (view->selectionModel()) view->selectionModel()->clearSelection();
    edit->setText(info.fileName());
    for (QAbstractItemView* view : dialog->findChildren<QAbstractItemView*>())
        if (view->selectionModel()) view->selectionModel()->clearSelection();
    static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
    if (dialog->isVisible()) {
        ADD_FAILURE() << "the file dialog did not take " << path;
        CloseModalWindows();
    }
}

void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

bool DropText(QWidget* target, const QString& text, Qt::DropAction* moveAnswer) {
    QMimeData data;
    data.setText(text);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    move.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &move);
    if (moveAnswer) *moveAnswer = move.isAccepted() ? move.dropAction() : Qt::IgnoreAction;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
}

std::string TempDir(const std::string& name) {
    auto p = std::filesystem::temp_directory_path() / ("krgui_" + std::to_string(::getpid()) + "_" + name);
    RemoveAtExit(p);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string() + "/";
}

void ShowActive(QWidget* window) {
    window->show();
    window->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

} // namespace kr::test
