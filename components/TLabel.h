#pragma once

#include "components/TControl.h"

// Plain text, top-left aligned, never focused.
class TLabel final : public TControl {
public:
    TLabel(std::string name, TWinControl* parent);

    void SetCaption(const AnsiString& caption);

    // The control this label heads: assistive technology names the control
    // by the caption and relates the two. Only a caption with an accelerator
    // ("&") would also move the focus there by the keyboard.
    void SetFocusControl(TWinControl* control);
};
