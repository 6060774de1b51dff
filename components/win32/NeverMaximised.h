#pragma once

#include "components/win32/Win32.h"

// Keeps a top-level window without a maximise box from being maximised, for
// each of its messages; true when the message is handled and must not reach
// DefWindowProc. Windows itself offers no way to maximise such a window from
// its frame, but a program may (ShowWindow, a shortcut set to start
// maximised), and under Wine an X window manager may: openbox offers the
// button and maximises on a double click of the title bar whatever the window
// asks, and Wine passes that on as SC_MAXIMIZE. The window keeps, or gets
// back at once, the size and place it had.
bool KeepNeverMaximised(HWND window, UINT message, WPARAM wParam);
