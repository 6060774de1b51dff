#pragma once

#include "components/win32/ControlPeer.h"

// A label's STATIC, and the control it heads: the form puts the label right
// before that control among its windows, where UI Automation looks for the
// name of an EDIT. A label takes the size of its caption in its font at its
// position, as the component library's labels do by default (AutoSize): the
// layout's sizes are what the named font gave, and another face or scale
// must not cut the caption.
class LabelPeer final : public TControlPeer {
public:
    explicit LabelPeer(HWND parent);

    void Place(UINT dpi) override;

    TWinControl* focusControl = nullptr;
};
