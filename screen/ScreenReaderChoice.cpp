#include "screen/ScreenReaderChoice.h"

ScreenReader ChooseScreenReader(const SessionFacts& session) {
    if (session.platform == "xcb") {
        return session.xwayland || session.sessionType == "wayland" ? ScreenReader::Portal
                                                                    : ScreenReader::Xcb;
    }
    return session.platform == "wayland" ? ScreenReader::Portal : ScreenReader::None;
}
