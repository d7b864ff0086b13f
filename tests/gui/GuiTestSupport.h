#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <string>

namespace kr::test {

// The modal window an answer is meant for: its kind (a Qt class such as
// "QMessageBox" or "QFileDialog", or the class name of one of the program's
// forms) and its title.
struct ModalWindow {
    std::string kind;
    QString title;
};
ModalWindow MessageBoxWindow(const QString& title = QStringLiteral("Keyroll"));
ModalWindow FileDialogWindow(const QString& title);
ModalWindow FormWindowOf(const std::string& className, const QString& title);
bool IsWindow(QWidget* window, const ModalWindow& expected);
// An answered window is not answered again while it stays open; shown anew, it
// may be.
void MarkAnswered(QWidget* window);
bool IsAnswered(QWidget* window);
// "kind 'title'", for failure messages.
std::string Describe(QWidget* window);
std::string Describe(const ModalWindow& window);

// How long an answer waits for its window: long enough for a sanitized build on a
// busy machine, short enough to fail well within ctest's timeout.
constexpr int kModalWaitMs = 15000;

// Runs `answer` on the next modal window that opens (other than the one that is
// modal now) from a timer, while the code under test waits in its exec(). A
// modal window of another kind or title, or none within a few seconds, fails the
// test and closes every modal window, so that a failing test ends and never hangs.
// Example: WhenModal(MessageBoxWindow(), [](QWidget* w) { ClickButton(w, "OK"); });
void WhenModal(const ModalWindow& expected, std::function<void(QWidget*)> answer);

// Ends every modal window that is open, whatever its close query says.
void CloseModalWindows();

// The text of a modal message box, and a click on its button with that text.
std::string MessageText(QWidget* box);
void ClickButton(QWidget* dialog, const QString& text);

// Takes `path` as the file dialog's choice: the name goes into the dialog's own
// line edit and the dialog is accepted at once, so the choice does not depend on
// the dialog's directory model, which loads in the background.
void AcceptFile(QWidget* fileDialog, const std::string& path);

// Types each character of `text` as a key of its own; unlike QTest::keyClicks it
// takes characters outside Latin-1 (such as "€").
void TypeText(QWidget* widget, const QString& text);

// Drags `text` over `target` and drops it there, as Qt's drag and drop delivers
// it; answers whether the drop was taken. `moveAnswer` gets what the drag over the
// target was answered: a source in another process acts on that.
bool DropText(QWidget* target, const QString& text, Qt::DropAction* moveAnswer = nullptr);

// A fresh directory under the system's temporary directory, ending in "/".
std::string TempDir(const std::string& name);

// Shows the window and waits until it is active, so focus changes reach it.
void ShowActive(QWidget* window);

} // namespace kr::test
