#pragma once

#include <functional>
#include <string>

namespace kr {

// Every event that Qt delivers to a component's handler runs through here: an
// exception must not cross Qt's frames, so it ends here and is shown with the
// question "Terminate program ?" (Yes ends the program, No goes on).
// Events raised from code (setting ItemIndex, say) call their handlers directly,
// so an exception there goes back to the code that raised the event.
void Guarded(const std::function<void()>& handler) noexcept;

void ShowException(const std::string& message) noexcept;

// An exception that escapes outside the message loop (while the program starts or
// ends): a box titled "Exception occured" with "Exception occured: ", the message
// and, on a new line, "Program is terminated."; the caller then ends the program.
// Without a QApplication the text goes to stderr.
void ShowFatalException(const std::string& message) noexcept;

} // namespace kr
