#pragma once

#include "codes/uKRLDatabase.h"
#include "app/uKeyroll.h"
#include "platform/gui/Application.h"
#include "platform/gui/FormWindow.h"
#include "tests/gui/GuiTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kr::test {

struct TestEntry {
    std::string name;
    std::string text;  // lines joined by CR LF
};

// Writes a codes database with these entries through the codes database itself.
void MakeDatabase(const std::string& file, const std::string& password, const std::vector<TestEntry>& entries);
// The live entries of a file as "name=line|line", sorted; the file is read and
// released without being written.
std::vector<std::string> StoredEntries(const std::string& file, const std::string& password);
// The same of the database that the window has open (in memory).
std::vector<std::string> OpenEntries();

// Answers for the modal windows that a command opens, in the order they open.
using TAnswer = std::function<void(QWidget*)>;
void AnswerInTurn(std::vector<TAnswer> answers);
TAnswer TypePassword(const std::string& password);        // every entry of the dialog, then OK
TAnswer ChooseFile(const std::string& fileName);          // a file dialog
TAnswer CancelDialog();
TAnswer ClickBox(const QString& button, std::vector<std::string>* texts = nullptr);  // a message box

// The program's main window in an application of its own, with the settings
// file in a temporary directory that outlives restarts within one test.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void Start(const std::vector<std::string>& args = {});
    // Destroys the application as program end does: the window's OnDestroy closes
    // the database.
    void Stop();
    // Runs a handler the way a command does, with its modal answers.
    void Run(const std::function<void()>& command, std::vector<TAnswer> answers = {});

    std::vector<std::string> ListItems() const;
    void Select(const std::string& name);
    std::string Caption() const { return form->Caption(); }

    std::string dir;
    std::string fileA, fileB;
    TApplication* app = nullptr;
    TfrmKeyroll* form = nullptr;
    std::vector<std::string> messages;

private:
    std::vector<std::string> argStore_;
    std::vector<char*> argv_;
    int argc_ = 0;
};

} // namespace kr::test
