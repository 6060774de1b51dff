#pragma once

#include <functional>

#include "components/win32/Win32.h"

// The application's message loop, as the program's main loop and as the
// modal loop of the application's own boxes: each turn takes and dispatches
// at most one message; when the queue is empty it runs the idle event, and
// waits for the next message only when the idle event left its done flag
// true. `dialog` is the modal box whose keys the dialog manager handles (Tab,
// Enter, Esc), or null for the main form, whose shortcuts are matched on the
// key-down before the focused control sees it. Returns when `ended` answers
// true, or at WM_QUIT (which a modal loop leaves in the queue for the main
// loop).
void RunMessageLoop(HWND dialog, const std::function<bool()>& ended);
