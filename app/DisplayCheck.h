#pragma once

#include <optional>
#include <string>

// Chooses the window system before Qt starts. On a Wayland session with
// XWayland the program runs as an X client; without XWayland it uses Qt's
// Wayland platform. Returns one sentence for the user when there is no
// display to open a window on at all.
std::optional<std::string> PrepareDisplay();

// A Wayland session (WAYLAND_DISPLAY is set), whichever platform the window uses.
bool IsWaylandSession();
