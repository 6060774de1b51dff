#pragma once

#include <vector>

#include "components/win32/Colors.h"
#include "components/win32/ControlPeer.h"

class TForm;

// What stands behind a form: its top-level window, in whose client area its
// controls stand, with the face colour it paints and the controls it places
// again when the window moves to a monitor of another dpi.
class FormPeer final : public TControlPeer {
public:
    explicit FormPeer(TForm& form);

    bool ShowsWhenVisible() const override { return false; }

    TForm& form;
    TColor color = clBtnFace;
    ColorBrush face;
    HWND focused = nullptr;  // the control that had the focus when the window was deactivated
    std::vector<TControl*> controls;
    UINT dpi = 96;

    // The window styles, which also tell the outer size for a client size.
    static constexpr DWORD kStyle =
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_THICKFRAME | WS_CLIPCHILDREN;
    static constexpr DWORD kExStyle = 0;
};

// The form peer of the form in which `control` stands, or null.
FormPeer* FormPeerOf(const TControl& control);
