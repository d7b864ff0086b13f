#pragma once

#include "platform/core/Parameters.h"

#include <string>

// What the command line asks the main window to open: the last file name given
// and the last "-P"/"/P" password. Other "-" and "/" options are the platform's.
struct TKeyrollCommandLine {
    std::string FileName;
    std::string Password;  // code page 850, like a password typed in the dialog
};

TKeyrollCommandLine ReadKeyrollCommandLine(const kr::TParameters& params);
