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

// The caption of the window with no database open, and with this one open.
inline const std::string kBareCaption = "Keyroll V1.05";
inline std::string CaptionFor(const std::string& file) { return kBareCaption + " - [" + file + "]"; }

// A top-level window of its own, standing for another program's.
struct OtherProgram {
    QWidget window;
    OtherProgram() {
        window.setWindowTitle("another program");
        window.resize(200, 100);
        ShowActive(&window);
    }
};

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

// An answer for one modal window that a command opens: the window it expects and
// what it does there.
struct TAnswer {
    ModalWindow window;
    std::function<void(QWidget*)> act;
};
TAnswer TypePassword(const std::string& password);     // the password dialog: the entry, then OK
TAnswer TypeNewPassword(const std::string& password);  // the new-password dialog: both entries, then OK
TAnswer ChooseToOpen(const std::string& fileName);     // File > Open...'s file dialog
TAnswer ChooseToCreate(const std::string& fileName);   // File > New...'s file dialog
TAnswer CancelToOpen();
TAnswer ClickBox(const QString& button, std::vector<std::string>* texts = nullptr);  // a message box

// The program's main window in an application of its own, with the settings
// file in a temporary directory that outlives restarts within one test.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Each of these answers the modal windows that open meanwhile, in turn; a
    // window no answer expects fails the test and is closed, as is every window
    // still open when an answer's window does not come.
    void Start(const std::vector<std::string>& args = {}, std::vector<TAnswer> answers = {});
    // Destroys the application as program end does: the window's OnDestroy closes
    // the database.
    void Stop(std::vector<TAnswer> answers = {});
    // Runs a handler the way a command does, with its modal answers.
    void Run(const std::function<void()>& command, std::vector<TAnswer> answers = {});

    std::vector<std::string> ListItems() const;
    // Clicks the item of this name as the list shows it now.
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
