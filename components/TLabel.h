#pragma once

#include "components/TCaptionControl.h"

class QLabel;

// Plain text, top-left aligned, never focused.
class TLabel final : public TCaptionControl<QLabel> {
public:
    TLabel(std::string name, QWidget* parent);

    // The control this label heads: assistive technology names the control
    // by the caption and relates the two. Only a caption with an accelerator
    // ("&") would also move the focus there by the keyboard.
    void SetFocusControl(TControl* control);
};
