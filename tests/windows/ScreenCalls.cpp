/*
 * Passes the tests' screen calls on to screen/Screen.h; a pixel read holds its device context for
 * that one read, and a pointer read also reports whether it succeeded.
 */
#include "tests/windows/ScreenCalls.h"

#include "screen/Screen.h"

void InstallScreenBackend(std::unique_ptr<ScreenBackend> backend) {
    SetScreenBackend(std::move(backend));
}

TColor ReadScreenPixel(int x, int y) {
    const ScreenDeviceContext dc;
    return GetPixel(dc.get(), x, y);
}

bool ReadScreenPointer(int& x, int& y) {
    TPoint point{x, y};
    const bool read = GetCursorPos(&point);
    x = point.x;
    y = point.y;
    return read;
}

bool TakeScreenPass() {
    return TakeScreenChange();
}

int OpenScreenHandles() {
    return OpenScreenDCCount();
}
