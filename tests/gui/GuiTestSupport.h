#pragma once

#include <QWidget>

#include <functional>
#include <string>

namespace kr::test {

// Runs `answer` on the next modal widget that opens, other than the one that is
// modal now, from a timer; the code under test meanwhile waits in its exec().
// Example: WhenModal([](QWidget* w) { ... click OK ... }); dialog->Execute();
void WhenModal(std::function<void(QWidget*)> answer);

// The text of a modal message box, and a click on its button with that text.
std::string MessageText(QWidget* box);
void ClickButton(QWidget* dialog, const QString& text);

// A fresh directory under the system's temporary directory, ending in "/".
std::string TempDir(const std::string& name);

// Shows the window and waits until it is active, so focus changes reach it.
void ShowActive(QWidget* window);

} // namespace kr::test
