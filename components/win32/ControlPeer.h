#pragma once

#include "components/TControl.h"
#include "components/win32/Win32.h"

class TForm;

// What stands behind a control on Windows: its window, a child of the form's
// (the form's own is top-level). The control's end destroys it. Positions are
// kept as the layout gives them, at 96 dpi, and placed at the form's dpi.
class TControlPeer {
public:
    explicit TControlPeer(HWND window);
    virtual ~TControlPeer();
    TControlPeer(const TControlPeer&) = delete;
    TControlPeer& operator=(const TControlPeer&) = delete;

    HWND Window() const { return window_; }
    // Places the window at the layout's bounds, scaled to `dpi`.
    virtual void Place(UINT dpi);
    // Gives the window the control's font at `dpi`.
    void ApplyFont(const TControl& control, UINT dpi);

    // Whether SetVisible shows and hides the window at once; a form shows
    // only when the application or the program says so.
    virtual bool ShowsWhenVisible() const { return true; }

    RECT bounds{};  // at 96 dpi
    TCursor cursor = crDefault;

protected:
    // The form's window goes with it: nothing is left to destroy.
    void Forget() { window_ = nullptr; }

private:
    HWND window_;
};

// The window behind a control: the Windows backend's own accessor, for the
// program's entry and for tests.
HWND Win32Window(const TControl* control);
// Ties a control to its window, for the messages its parent receives.
void RegisterControlWindow(HWND window, TControl* control);
// The control whose window this is, or null.
TControl* ControlOfWindow(HWND window);
// The window in which a new control of `parent` stands.
HWND ParentWindowOf(TWinControl* parent);
// The dpi of the top-level window that holds `window`.
UINT DpiOf(HWND window);
// Ids of child windows start here, above the dialog manager's IDOK and IDCANCEL.
int NextControlId();
