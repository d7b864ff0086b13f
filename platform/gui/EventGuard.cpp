#include "EventGuard.h"

#include "Application.h"
#include "MessageBox.h"

#include <QCoreApplication>

#include <exception>

namespace kr {

void ShowException(const std::string& message) noexcept {
    try {
        if (MessageBox(message + "\n\nTerminate program ?", mtError, mbYesNo) != mrYes) return;
        if (Application)
            Application->Terminate();
        else
            QCoreApplication::exit(0);
    } catch (...) {
        // Showing the message failed too: there is nothing left to tell the user with.
    }
}

void Guarded(const std::function<void()>& handler) noexcept {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowException(e.what());
    } catch (...) {
        ShowException("Unknown exception");
    }
}

} // namespace kr
