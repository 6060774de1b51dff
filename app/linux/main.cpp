#include <QGuiApplication>
#include <QIcon>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <string>

#include "app/linux/DisplayCheck.h"
#include "components/TApplication.h"
#include "components/qt/ControlPeer.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"
#include "screen/ScreenReaderChoice.h"
#include "screen/wayland/PortalPointer.h"
#include "screen/wayland/RestoreToken.h"
#include "screen/wayland/WaylandScreen.h"
#include "screen/wlroots/WlrootsReader.h"
#include "screen/x11/XcbScreen.h"

namespace {

// The share dialog's parent in the portal's form. Qt's Wayland platform
// offers no xdg-foreign handle, so there the dialog has none.
std::string ParentWindow(const QWidget& window) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("xcb"))) {
        return {};
    }
    return "x11:" + QString::number(window.winId(), 16).toStdString();
}

}  // namespace

int main() {
    const PreparedDisplay display = PrepareDisplay();
    if (display.problem) {
        std::fprintf(stderr, "%s\n", display.problem->c_str());
        return 1;
    }
    // Before the application object: Qt registers the program with the
    // desktop portal (xdg-desktop-portal 1.20+) under this name as it starts,
    // and the portal takes a registration only ahead of any other call.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.kulvet.Kulvet"));
    // Here, not static: see TApplication.
    TApplication application;
    try {
        Application->Initialize();
        // Elsewhere every read fails and the live swatch shows the failure colour.
        WaylandScreen* portal = nullptr;  // owned by the screen functions
        SessionFacts session{qEnvironmentVariable("XDG_SESSION_TYPE").toStdString(),
                             QGuiApplication::platformName().toStdString(), display.xwayland};
        ScreenReader reader = ChooseScreenReader(session);
        if (reader == ScreenReader::Portal) {
            // Asked only on Wayland: a wlroots desktop's portal has no pointer position.
            session.wlrootsCapture = WlrootsCaptureOffered();
            session.portalPointer = session.wlrootsCapture && PortalSendsPointer();
            reader = ChooseScreenReader(session);
        }
        if (reader == ScreenReader::Wlroots) {
            SetScreenBackend(MakeWlrootsScreen());
        } else if (reader == ScreenReader::Portal) {
            auto screen = std::make_unique<WaylandScreen>(RestoreTokenPath());
            portal = screen.get();
            SetScreenBackend(std::move(screen));
        } else if (reader == ScreenReader::Xcb) {
            SetScreenBackend(std::make_unique<XcbScreen>());
        } else {
            std::fprintf(stderr, "kulvet: %s\n", NoReaderNote(session).c_str());
        }
        Application->SetTitle("Kulvet");
        Application->CreateForm(Form1);
        // Once the window exists, so that the share dialog can sit over it.
        if (portal != nullptr) {
            portal->Begin(ParentWindow(*QtWidget(Form1)));
        }
        // The window and the task bar show the program's own icon; the desktop
        // entry of the same name finds the running window. The icon goes on
        // from the loop, once the window is on its way: decoding its sizes
        // would otherwise come before the window maps.
        QTimer::singleShot(0, [] {
            QIcon icon;
            // KULVET_ICON_SIZES: the sizes the build lists and puts in the resource.
            for (const int size : {KULVET_ICON_SIZES}) {
                icon.addFile(QStringLiteral(":/icons/kulvet-%1.png").arg(size), QSize(size, size));
            }
            QGuiApplication::setWindowIcon(icon);
        });
        Application->Run();
    } catch (const std::exception& error) {
        Application->ShowException(error);
    }
    SetScreenBackend(nullptr);  // ends a screen share while the event loop still exists
    Application->Finalize();
    return 0;
}
