#include "components/win32/NeverMaximised.h"

namespace {

// Posted to the window itself once it has refused a maximise.
UINT PutBackMessage() {
    static const UINT message = RegisterWindowMessageW(L"KulvetNeverMaximised");
    return message;
}

}  // namespace

bool KeepNeverMaximised(HWND window, UINT message, WPARAM wParam) {
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MAXIMIZE) {
        // Refused. Under Wine the X window is maximised already, and Wine
        // tells the window manager a window's real state only on a change
        // made outside its handling of the window manager's own event: so,
        // once that is over, a change of the frame that keeps the place.
        PostMessageW(window, PutBackMessage(), 0, 0);
        return true;
    }
    if (message == PutBackMessage()) {
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        return true;
    }
    if (message == WM_WINDOWPOSCHANGED && IsZoomed(window)) {
        // Maximised by a program's ShowWindow: back to the normal placement.
        ShowWindow(window, SW_RESTORE);
    }
    return false;
}
