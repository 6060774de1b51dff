/*
 * Manages the window behind a control: its place, font and destruction, and the way back from
 * window to control. RegisterControlWindow stores the control's pointer as a window property,
 * ControlOfWindow reads it, and the peer's destructor removes it before the window goes.
 */
#include "components/win32/ControlPeer.h"

#include "components/win32/Fonts.h"

namespace {
constexpr wchar_t kControlProperty[] = L"KulvetControl";
}

TControlPeer::TControlPeer(HWND window) : window_(window) {}

TControlPeer::~TControlPeer() {
    // A parent window destroys its children with it, so the handle may already be dead here.
    if (window_ != nullptr && IsWindow(window_)) {
        RemovePropW(window_, kControlProperty);
        DestroyWindow(window_);
    }
}

void TControlPeer::Place(UINT dpi) {
    const auto scale = [dpi](LONG value) { return MulDiv(value, static_cast<int>(dpi), 96); };
    // Width and height are scaled by themselves, not as differences of scaled edges, so equal
    // controls stay equal: at 144 dpi a width of 11 becomes 17 whatever the left edge is.
    MoveWindow(window_, scale(bounds.left), scale(bounds.top), scale(bounds.right - bounds.left),
               scale(bounds.bottom - bounds.top), TRUE);
}

void TControlPeer::ApplyFont(const TControl& control, UINT dpi) {
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(control.Font(), dpi)), TRUE);
    Place(dpi);  // a label's size follows its font
}

HWND Win32Window(const TControl* control) {
    return control->Peer().Window();
}

TControl* ControlOfWindow(HWND window) {
    return static_cast<TControl*>(GetPropW(window, kControlProperty));
}

void RegisterControlWindow(HWND window, TControl* control) {
    SetPropW(window, kControlProperty, control);
}

HWND ParentWindowOf(TWinControl* parent) {
    return parent != nullptr ? parent->Peer().Window() : nullptr;
}

UINT DpiOf(HWND window) {
    HWND top = GetAncestor(window, GA_ROOT);
    const UINT dpi = GetDpiForWindow(top != nullptr ? top : window);
    return dpi != 0 ? dpi : 96;
}

int NextControlId() {
    static int next = 100;
    return next++;
}
