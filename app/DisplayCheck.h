#pragma once

#include <optional>
#include <string>

// Chooses the window system before Qt starts. On a Wayland session with
// XWayland the program runs as an X client, so that the screen under the
// pointer can be read. Returns one sentence for the user when there is no
// display to open a window on at all.
std::optional<std::string> PrepareDisplay();
