#pragma once

#include <memory>

#include "screen/ScreenBackend.h"

// The pointer and the screen, read with the contracts of the Windows calls of
// the same names. Until a backend is installed every read fails.

using HWND = void*;
struct ScreenDC;
using HDC = ScreenDC*;

// The pointer position in screen pixels; false (point unchanged) on failure.
bool GetCursorPos(TPoint* point);
// A handle for reading the whole screen (window must be null); release it with ReleaseDC.
HDC GetDC(HWND window);
// The pixel's colour as 0x00BBGGRR, or CLR_INVALID when it cannot be read.
TColor GetPixel(HDC dc, int x, int y);
// 1 when the handle was released, 0 when it was not one of ours or not in use.
int ReleaseDC(HWND window, HDC dc);

// Whether the pointer or the screen may have changed since the last call: the
// sampler asks before each pass, and skips the pass and lets the event loop
// wait on false. The screen wakes the loop when a change comes.
bool TakeScreenChange();

// Installs the source of all reads; returns the previous one.
std::unique_ptr<ScreenBackend> SetScreenBackend(std::unique_ptr<ScreenBackend> backend);
// Handles from GetDC not yet released.
int OpenScreenDCCount();

// Holds a screen handle for one scope.
class ScreenDeviceContext final {
public:
    ScreenDeviceContext() : dc_(GetDC(nullptr)) {}
    ~ScreenDeviceContext() { ReleaseDC(nullptr, dc_); }
    ScreenDeviceContext(const ScreenDeviceContext&) = delete;
    ScreenDeviceContext& operator=(const ScreenDeviceContext&) = delete;

    HDC get() const { return dc_; }

private:
    HDC dc_;
};
