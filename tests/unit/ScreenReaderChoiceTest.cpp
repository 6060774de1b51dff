/*
 * Checks which screen reader a session's facts lead to, and how the note for a platform without
 * one is worded. Two tables feed ChooseScreenReader a row at a time: the first leaves the last two
 * facts at their defaults, the second sets them to bring in wlroots. The last test reads
 * NoReaderNote's text for such a platform.
 */
#include "screen/ScreenReaderChoice.h"

#include <gtest/gtest.h>

namespace {

// Either sign of Wayland is enough for an xcb window: the session type or the XWayland flag. The
// platform name counts too: "wayland-egl" is taken as Wayland and "xcb_egl" as X11, while
// "waylandish" is neither, so a bare prefix test would fail here.
TEST(ScreenReaderChoice, AWaylandSessionIsReadThroughThePortal) {
    const struct {
        const char* what;
        SessionFacts session;
        ScreenReader reader;
    } cases[] = {
        {"an X11 session", {"x11", "xcb", false}, ScreenReader::Xcb},
        {"an X11 session, no session type", {"", "xcb", false}, ScreenReader::Xcb},
        {"the window on XWayland", {"wayland", "xcb", true}, ScreenReader::Portal},
        {"XWayland, whatever the environment says", {"x11", "xcb", true}, ScreenReader::Portal},
        {"a Wayland session type, XWayland not recognised",
         {"wayland", "xcb", false},
         ScreenReader::Portal},
        {"Qt's Wayland platform", {"", "wayland", false}, ScreenReader::Portal},
        {"offscreen in a Wayland session", {"wayland", "offscreen", false}, ScreenReader::None},
        {"offscreen elsewhere", {"", "offscreen", false}, ScreenReader::None},
        {"Qt's Wayland platform on EGL", {"wayland", "wayland-egl", false}, ScreenReader::Portal},
        {"Qt's Wayland platform, composited X",
         {"", "wayland-xcomposite-glx", false},
         ScreenReader::Portal},
        {"X11 on EGL", {"x11", "xcb_egl", false}, ScreenReader::Xcb},
        {"not a Wayland platform", {"wayland", "waylandish", false}, ScreenReader::None},
        {"the frame buffer", {"", "linuxfb", false}, ScreenReader::None},
    };
    for (const auto& c : cases) {
        // `what` names the failing row, as the compared values alone would not tell the rows
        // apart.
        EXPECT_EQ(ChooseScreenReader(c.session), c.reader) << c.what;
    }
}

// wlroots' capture protocols read a Wayland session only where the portal
// cannot send the pointer; they never move an X11 session or a platform
// without a reader.
TEST(ScreenReaderChoice, AWlrootsDesktopIsReadThroughItsCaptureProtocols) {
    // The last two flags are the capture protocols and a portal that sends the pointer. With the
    // protocols present, turning the second flag on moves the same session from Wlroots to Portal.
    const struct {
        const char* what;
        SessionFacts session;
        ScreenReader reader;
    } cases[] = {
        {"sway, Qt's Wayland platform",
         {"wayland", "wayland", false, true, false},
         ScreenReader::Wlroots},
        {"sway, the window on XWayland",
         {"wayland", "xcb", true, true, false},
         ScreenReader::Wlroots},
        {"a portal that sends the pointer",
         {"wayland", "wayland", false, true, true},
         ScreenReader::Portal},
        {"no capture protocols", {"wayland", "wayland", false, false, false}, ScreenReader::Portal},
        {"an X11 session", {"x11", "xcb", false, true, false}, ScreenReader::Xcb},
        {"offscreen", {"wayland", "offscreen", false, true, false}, ScreenReader::None},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseScreenReader(c.session), c.reader) << c.what;
    }
}

TEST(ScreenReaderChoice, APlatformWithoutAReaderIsNamed) {
    const std::string note = NoReaderNote({"wayland", "eglfs", false});
    // Position 0 means the note begins with these words; what follows them is left open, except
    // that it must stay on one line.
    EXPECT_EQ(note.find("the live colour is unavailable: Qt's eglfs platform"), 0u) << note;
    EXPECT_EQ(note.find('\n'), std::string::npos);
}

}  // namespace
