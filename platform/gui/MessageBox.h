#pragma once

#include "Events.h"

#include <string>

namespace kr {

enum TMsgKind { mtError, mtInformation, mtConfirmation, mtWarning };
enum TMsgButtons { mbOk, mbYesNo };

// A modal message box over the active window, titled with the application's
// title. Answers mrOk or mrYes/mrNo; closing a Yes/No box answers mrNo.
TModalResult MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons);

} // namespace kr
