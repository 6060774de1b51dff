/*
 * Passes a control's state on to its peer, which holds the window, the unscaled bounds and the
 * cursor. The constructor takes over the peer, ties its window to the control and, for a control
 * with a parent, enters it in the list its form walks when the dpi changes. The destructor takes
 * it out of that list again.
 */
#include "components/TControl.h"

#include <algorithm>

#include "components/win32/Accessibility.h"
#include "components/win32/ControlPeer.h"
#include "components/win32/FormPeer.h"
#include "components/win32/WideText.h"

TControl::TControl(std::string name, TWinControl* parent, std::unique_ptr<TControlPeer> peer)
    : TComponent(std::move(name)), parent_(parent), peer_(std::move(peer)) {
    RegisterControlWindow(peer_->Window(), this);
    // A form has no parent: it gets no font here and does not list itself.
    if (parent_ != nullptr) {
        peer_->ApplyFont(*this, DpiOf(peer_->Window()));
        if (FormPeer* form = FormPeerOf(*this)) {
            form->controls.push_back(this);
        }
    }
}

TControl::~TControl() {
    if (parent_ != nullptr) {
        if (FormPeer* form = FormPeerOf(*this)) {
            auto& controls = form->controls;
            controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
        }
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    // Kept as edges: left 10 with width 75 gives a right edge of 85.
    peer_->bounds = {left, top, left + width, top + height};
    peer_->Place(DpiOf(peer_->Window()));
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    // visible_ keeps the wish even when the peer holds its window back. SW_SHOWNA shows the window
    // without activating it.
    if (peer_->ShowsWhenVisible()) {
        ShowWindow(peer_->Window(), visible ? SW_SHOWNA : SW_HIDE);
    }
}

bool TControl::Enabled() const {
    return IsWindowEnabled(peer_->Window()) != FALSE;
}
void TControl::SetEnabled(bool enabled) {
    EnableWindow(peer_->Window(), enabled ? TRUE : FALSE);
}

void TControl::SetCursor(TCursor cursor) {
    peer_->cursor = cursor;  // the form answers WM_SETCURSOR for its controls
}

void TControl::FontChanged() {
    peer_->ApplyFont(*this, DpiOf(peer_->Window()));
}

void TControl::SetAccessibleName(const AnsiString& name) {
    SetAccessibleText(peer_->Window(), AccessibleText::Name, ToWide(name));
}

void TControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    HWND window = peer_->Window();
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    SetWindowLongPtrW(window, GWL_STYLE, tabStop ? style | WS_TABSTOP : style & ~WS_TABSTOP);
}
