/*
 * Maps session facts to a reader by the Qt platform's family first, then by signs of Wayland
 * behind an X11 window.
 */
#include "screen/ScreenReaderChoice.h"

namespace {

// Qt's platform plugins come in families: "xcb" (with "xcb_egl" and others
// in some builds), and "wayland" with "wayland-egl",
// "wayland-xcomposite-egl" and "wayland-xcomposite-glx".
bool InFamily(const std::string& platform, const std::string& family) {
    // After the family the name must end or go on with '-' or '_': "xcb_egl" is in "xcb", "xcbfoo"
    // is not.
    return platform.compare(0, family.size(), family) == 0 &&
           (platform.size() == family.size() || platform[family.size()] == '-' ||
            platform[family.size()] == '_');
}

}  // namespace

ScreenReader ChooseScreenReader(const SessionFacts& session) {
    const ScreenReader wayland = session.wlrootsCapture && !session.portalPointer
                                     ? ScreenReader::Wlroots
                                     : ScreenReader::Portal;
    if (InFamily(session.platform, "xcb")) {
        // Either sign is enough: sessionType "wayland" gives the Wayland reader even when xwayland
        // is false.
        return session.xwayland || session.sessionType == "wayland" ? wayland : ScreenReader::Xcb;
    }
    return InFamily(session.platform, "wayland") ? wayland : ScreenReader::None;
}

std::string NoReaderNote(const SessionFacts& session) {
    return "the live colour is unavailable: Qt's " + session.platform +
           " platform gives no way to read the screen (Kulvet reads it on X11, and on Wayland "
           "through the desktop's screen share).";
}
