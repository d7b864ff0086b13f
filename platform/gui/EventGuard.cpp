/*
 * Turns exceptions from handlers into message boxes. Guarded catches everything and hands the text
 * to ShowException, which asks whether to end the program. ShowFatalException reports a final
 * error, and prints it to stderr when no box can be shown.
 */
#include "EventGuard.h"

#include "Application.h"
#include "MessageBox.h"
#include "WidgetText.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include <exception>

namespace kr {

void ShowException(const std::string& message) noexcept {
    try {
        if (MessageBox(message + "\n\nTerminate program ?", mtError, mbYesNo) != mrYes) return;
        // Without the application object, ending Qt's event loop with code 0 is the remaining way
        // to stop.
        if (Application)
            Application->Terminate();
        else
            QCoreApplication::exit(0);
    } catch (...) {
        // Showing the message failed too: there is nothing left to tell the user with.
    }
}

void ShowFatalException(const std::string& message) noexcept {
    const std::string text = "Exception occured: " + message + "\nProgram is terminated.";
    try {
        // Throwing sends the text to stderr through the catch below.
        if (!QApplication::instance()) throw std::runtime_error("no application");
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Exception occured"), ToQt(text), QMessageBox::Ok);
        box.exec();
    } catch (...) {
        std::fprintf(stderr, "%s\n", text.c_str());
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
