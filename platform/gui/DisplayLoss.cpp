#include "DisplayLoss.h"

#include "Application.h"

#include <QGuiApplication>
#include <QThread>

#include <cstdlib>

#ifdef KR_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace kr {

namespace {
QtMessageHandler previousHandler = nullptr;

bool XConnectionBroken() {
#ifdef KR_HAVE_XCB
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
#else
    return false;
#endif
}

// Qt's X platform warns once the connection is broken and then calls exit(): its
// warning is the last moment at which the application is still whole.
void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt hands back its own printing handler when no other was installed.
    if (previousHandler) previousHandler(type, context, message);
    if (!Application || !qGuiApp || QThread::currentThread() != qGuiApp->thread() || !XConnectionBroken()) return;
    Application->EndWithoutDisplay();
    std::exit(1);
}
} // namespace

void EndWhenDisplayIsLost() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    previousHandler = qInstallMessageHandler(OnMessage);
}

} // namespace kr
