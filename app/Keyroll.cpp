// The program: registers the forms, creates the application and the main window,
// runs the message loop and ends with exit code 0.
#include "app/ExpImportCommand.h"
#include "app/uKeyroll.h"
#include "platform/gui/Application.h"
#include "platform/gui/DisplayLoss.h"
#include "platform/gui/EventGuard.h"
#include "platform/gui/TerminationSignal.h"

#include "platform/core/AppIdentity.h"
#include "platform/core/Memory.h"

#include <exception>

int main(int argc, char** argv) {
    using namespace kr;
    KeepFreedMemory();
    try {
        // The export/import dialog's module first, then the main window's.
        ExpImportInitialization();
        uKeyrollInitialization();
        auto* app = new TApplication(argc, argv);
        app->ProgramName = kProgramName;
        app->Title = kProgramTitle;
        app->VersionMajor = kVersionMajor;
        app->VersionMinor = kVersionMinor;
        // A session that ends, or a kill, closes the window as its close command
        // does, so that the database is written.
        CloseMainFormOnTermination();
        // So does losing the X connection, without asking anything.
        EndWhenDisplayIsLost();
        TfrmKeyroll* frmKeyroll = nullptr;
        app->CreateForm(frmKeyroll);
        app->Run();
        delete app;
    } catch (const std::exception& e) {
        // Outside the message loop: what remains does not run, an open database is
        // not written.
        ShowFatalException(e.what());
        return 1;
    }
    return 0;
}
