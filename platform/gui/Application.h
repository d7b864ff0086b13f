#pragma once

#include "Component.h"
#include "Help.h"

#include "platform/core/IniFile.h"
#include "platform/core/Log.h"
#include "platform/core/Parameters.h"

#include <cstdint>
#include <memory>
#include <string>

class QApplication;

namespace kr {

class TForm;

// The application object: identity, command line, program directory, settings
// file, log, help, the forms and the message loop. One exists at a time; the
// global Application points to it.
class TApplication : public TComponent {
public:
    // settingsDir empty: the settings directory of the program directory (see
    // SettingsDirectory). The log is written only with "-LOG".
    TApplication(int& argc, char** argv, const std::string& settingsDir = {});
    // Writes the section "Program" of the settings and frees every form (their
    // OnDestroy handlers run).
    ~TApplication() override;

    std::string ProgramName;
    std::string Title;
    std::uint16_t VersionMajor = 0;
    std::uint16_t VersionMinor = 0;
    // "1.05": major, a point, minor with at least two digits.
    std::string VersionText() const;

    // The arguments after the program's own name.
    const TParameters& Parameters() const { return parameters_; }
    // Absolute, ending in "/".
    const std::string& ProgramDir() const { return programDir_; }
    TBaseIniFile& ProgramIniFile() { return *iniFile_; }
    const TLog& Log() const { return log_; }
    THelp& Help() { return help_; }

    // Creates a form owned by the application; the first one is the main form.
    // var is set before the form's OnCreate runs.
    template <class T>
    void CreateForm(T*& var) {
        var = new T(this);
        if (!mainForm_) mainForm_ = var;
        try {
            var->AfterConstruction();
        } catch (...) {
            if (mainForm_ == var) mainForm_ = nullptr;
            delete var;
            var = nullptr;
            throw;
        }
    }
    TForm* MainForm() const { return mainForm_; }

    // Looks up the help file, shows the main form (its OnSetupShow runs first) and
    // runs the message loop until the main form closes or Terminate.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    // The display is gone: the main form stores what it holds (its close query,
    // unless its close has begun already) and runs its ending (OnDestroy) to its
    // end now, also when its ending has begun and waits in a box; nothing can be
    // shown or asked any more (DisplayLost). The last thing before the process
    // ends: an ending left waiting in a box never resumes.
    void EndWithoutDisplay();
    bool DisplayLost() const { return displayLost_; }

private:
    std::unique_ptr<QApplication> ownQApp_;
    TParameters parameters_;
    std::string programDir_;
    std::unique_ptr<TBaseIniFile> iniFile_;
    TLog log_;
    THelp help_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool displayLost_ = false;
};

extern TApplication* Application;

// The application's program name, or the program's own before an application
// object exists.
std::string ApplicationProgramName();

} // namespace kr
