#pragma once

#include "components/win32/ControlPeer.h"

// A label's STATIC, and the control it heads: the form puts the label right
// before that control among its windows, where UI Automation looks for the
// name of an EDIT.
class LabelPeer final : public TControlPeer {
public:
    explicit LabelPeer(HWND parent);

    TWinControl* focusControl = nullptr;
};
