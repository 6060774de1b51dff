#pragma once

#include <optional>
#include <string>

// Chooses the window system before Qt starts. On a Wayland session with
// XWayland the program runs as an X client; without XWayland it uses Qt's
// Wayland platform.
struct PreparedDisplay {
    // One sentence for the user when there is no display to open a window on at all.
    std::optional<std::string> problem;
    // The X server is XWayland (known only when this check chose X11 itself).
    bool xwayland = false;
};
PreparedDisplay PrepareDisplay();
