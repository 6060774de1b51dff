#pragma once

#include "components/TControl.h"

// A push button; never the default button of its form.
class TButton final : public TWinControl {
public:
    TButton(std::string name, TWinControl* parent);

    void SetCaption(const AnsiString& caption);

    void Click();
    TNotifyEvent OnClick;
};
