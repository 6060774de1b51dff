#include <QGuiApplication>
#include <QIcon>

#include <cstdio>
#include <exception>

#include "app/DisplayCheck.h"
#include "components/TApplication.h"
#include "editor/Unit1.h"
#include "screen/PortalScreen.h"
#include "screen/RestoreToken.h"
#include "screen/Screen.h"
#include "screen/XcbScreen.h"

int main() {
    if (const auto problem = PrepareDisplay()) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }
    try {
        Application->Initialize();
        // The window and the task bar show the program's own icon; the desktop
        // entry of the same name finds the running window.
        QIcon icon;
        for (const int size : {16, 32, 48, 64, 128, 256}) {
            icon.addFile(QStringLiteral(":/icons/kulvet-%1.png").arg(size), QSize(size, size));
        }
        QGuiApplication::setWindowIcon(icon);
        QGuiApplication::setDesktopFileName(QStringLiteral("org.kulvet.Kulvet"));
        // A Wayland desktop shows its screen only through the ScreenCast
        // portal, even to a window on XWayland; an X11 desktop is read through
        // XCB. Elsewhere every read fails and the live swatch shows the
        // failure colour.
        if (IsWaylandSession()) {
            SetScreenBackend(std::make_unique<PortalScreen>(RestoreTokenPath()));
        } else if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            SetScreenBackend(std::make_unique<XcbScreen>());
        }
        Application->SetTitle("Kulvet");
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const std::exception& error) {
        Application->ShowException(error);
    }
    SetScreenBackend(nullptr);  // ends a screen share while the event loop still exists
    Application->Finalize();
    return 0;
}
