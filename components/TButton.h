#pragma once

#include "components/TControl.h"
#include "text/AnsiString.h"

class QPushButton;

class TButton final : public TWidgetControl<QPushButton> {
public:
    TButton(std::string name, QWidget* parent);

    void SetCaption(const AnsiString& caption);
    void Click();

    TNotifyEvent OnClick;
};
