#pragma once

#include <string>

// Which reader serves the screen, from what the session says of itself.
enum class ScreenReader {
    Xcb,      // an X11 session: the X server holds every pixel
    Portal,   // a Wayland session: only the desktop's ScreenCast portal sees every window
    Wlroots,  // a wlroots desktop: its capture protocols give the pointer, its portal cannot
    None,     // no screen to read (the offscreen platform, tests): every read fails
};

struct SessionFacts {
    std::string sessionType;  // XDG_SESSION_TYPE, as the login manager set it
    std::string platform;     // the window's Qt platform: "xcb", "wayland", ...
    bool xwayland = false;    // the X server the window uses is XWayland
    // The compositor offers wlroots' capture protocols (ext-image-copy-capture
    // with output sources, and wlr-screencopy) to this program.
    bool wlrootsCapture = false;
    // The desktop portal's screen cast can send the pointer position (metadata cursors).
    bool portalPointer = false;
};

// On XWayland, XCB would read the X clients' windows alone (native Wayland
// windows read black), so a Wayland session is read through the portal,
// whichever way the window itself is drawn: a window on Qt's Wayland
// platform, or an X server that is XWayland or in a session whose type is
// Wayland. WAYLAND_DISPLAY alone proves nothing: one left over in an X11
// session does not move the reader.
// Where the portal cannot send the pointer position and the compositor offers
// wlroots' capture protocols (sway, labwc), those read it instead.
// Qt's platform families count, not only their plain names: "wayland-egl"
// is Qt's Wayland platform, as "wayland" is.
ScreenReader ChooseScreenReader(const SessionFacts& session);
// The line that says why a session has no reader (ScreenReader::None).
std::string NoReaderNote(const SessionFacts& session);
