#include "Application.h"

#include "Form.h"
#include "ProgramFont.h"

#include "platform/core/AppIdentity.h"
#include "platform/core/FileUtils.h"

#include <QApplication>

#include <clocale>

#include <cstdio>

namespace kr {

TApplication* Application = nullptr;

std::string ApplicationProgramName() { return Application ? Application->ProgramName : std::string(kProgramName); }

TApplication::TApplication(int& argc, char** argv, const std::string& settingsDir)
    : TComponent(nullptr), parameters_(argc, argv), programDir_(ProgramDirectory()) {
    if (!QApplication::instance()) ownQApp_ = std::make_unique<QApplication>(argc, argv);
    // Qt takes the desktop's locale for every category; numbers in files and settings
    // are written and read with a decimal point whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setFont(ProgramFont());
    const std::string dir = settingsDir.empty() ? SettingsDirectory(programDir_, kProgramName) : settingsDir;
    iniFile_ = std::make_unique<TBaseIniFile>(dir + kProgramName + ".INI");
    log_ = TLog(dir + kProgramName + ".LOG", parameters_.HasOption("LOG"));
    Application = this;
}

TApplication::~TApplication() {
    try {
        iniFile_->WriteString("Program", "Version", VersionText());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    FreeComponents();
    if (Application == this) Application = nullptr;
}

std::string TApplication::VersionText() const {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%02u", static_cast<unsigned>(VersionMajor), static_cast<unsigned>(VersionMinor));
    return buf;
}

void TApplication::Run() {
    const std::string helpFile =
        iniFile_->ReadString("Program", "HelpFile", programDir_ + ProgramName + ".HLP");
    help_.Install(helpFile);
    if (!mainForm_ || terminated_) return;
    mainForm_->Show();
    if (!terminated_) QApplication::exec();
}

void TApplication::EndWithoutDisplay() {
    if (displayLost_) return;
    displayLost_ = true;
    if (!mainForm_) return;
    // A closed main form has run its close query; its ending has begun or follows.
    if (!terminated_) mainForm_->QueryClose();
    terminated_ = true;
    // An ending that has begun waits in a box that nobody can answer any more (the
    // question of a close): it runs again from its start, where every box answers
    // as one closed unanswered, so that what the first run would have saved is
    // saved. The waiting run never resumes: the program ends right after this.
    mainForm_->FinishDestruction();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::exit(0);
}

} // namespace kr
