/*
 * Tries a real connection to the X server named by DISPLAY, since the variable can be set with
 * nothing answering, and turns to Wayland only when that gives no connection. The choice reaches
 * Qt through QT_QPA_PLATFORM, so it has to be made before Qt loads its platform plugin.
 */
#include "app/DisplayCheck.h"

#include <xcb/xcb.h>

#include <QByteArray>
#include <QtGlobal>

namespace {

bool CanConnectToX(const QByteArray& display) {
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool connected = !xcb_connection_has_error(connection);
    // xcb_connect gives back an object even on failure, and it has to be released either way.
    xcb_disconnect(connection);
    return connected;
}

}  // namespace

std::optional<std::string> PrepareDisplay() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        return std::nullopt;  // chosen by whoever started us
    }
    const QByteArray x11 = qgetenv("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!x11.isEmpty() && CanConnectToX(x11)) {
        qputenv("QT_QPA_PLATFORM", "xcb");  // X11 directly, or XWayland under Wayland
        return std::nullopt;
    }
    if (wayland) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return std::nullopt;
    }
    if (x11.isEmpty()) {
        return "kulvet: there is no display to open a window on (DISPLAY is not set); "
               "start Kulvet from a desktop session.";
    }
    return "kulvet: cannot connect to the X display \"" + x11.toStdString() +
           "\"; start Kulvet from a desktop session.";
}

bool IsWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
