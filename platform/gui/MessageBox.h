#pragma once

#include "Events.h"

#include <QString>

#include <string>

namespace kr {

enum TMsgKind { mtError, mtInformation, mtConfirmation, mtWarning };
// mbYesNoDefaultNo: Yes and No, with No as the answer of the Enter key.
enum TMsgButtons { mbOk, mbYesNo, mbYesNoDefaultNo };

// A modal message box over the active window, titled with the application's
// title. Answers mrOk or mrYes/mrNo; closing a Yes/No box answers mrNo, and so
// does a box that cannot be shown because the display is lost.
TModalResult MessageBox(const std::string& text, TMsgKind kind, TMsgButtons buttons);
// The same with a text that may hold characters code page 850 lacks.
TModalResult ShowMessageBox(const QString& text, TMsgKind kind, TMsgButtons buttons);

} // namespace kr
