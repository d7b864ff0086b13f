#include "GuiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace kr::test {

namespace {
// Every GUI test program runs inside one QApplication on the offscreen platform.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = new QApplication(argc_, argv_);
    }
    void TearDown() override { delete app_; }

private:
    int argc_ = 1;
    char name_[16] = "gui_tests";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};
[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
} // namespace

void WhenModal(std::function<void(QWidget*)> answer) {
    // A guarded pointer: a window destroyed meanwhile reads as null, so a new one
    // created at the same address is not taken for it.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer();
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, before, tries, answer = std::move(answer)] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && w != before.data()) {
            timer->stop();
            timer->deleteLater();
            answer(w);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "no modal window opened";
        }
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
    ADD_FAILURE() << "no button " << text.toStdString();
}

std::string TempDir(const std::string& name) {
    auto p = std::filesystem::temp_directory_path() / ("krgui_" + std::to_string(::getpid()) + "_" + name);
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
