/*
 * Turns SIGTERM, SIGINT and SIGHUP into closing the main form. The handler writes one byte to one
 * end of a socket pair, and a QSocketNotifier on the other end wakes the message loop. There the
 * byte is read and the main form is closed. Call this once the QCoreApplication exists, since the
 * notifier is parented to it.
 */
#include "TerminationSignal.h"

#include "Application.h"
#include "Form.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace kr {

namespace {
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    const char byte = 1;
    // Only async-signal-safe work here: the message loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
}
} // namespace

void CloseMainFormOnTermination() {
    // A second call returns at once because the pair is already set. If socketpair fails, no
    // notifier and no handler are installed.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[1], &byte, 1);
        // With no Application or main form, the byte is consumed and nothing happens.
        if (Application && Application->MainForm()) Application->MainForm()->Close();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls the signal interrupts are resumed rather than failing.
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

} // namespace kr
