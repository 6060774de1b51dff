#pragma once

#include "components/TControl.h"
#include "text/AnsiString.h"

class QPushButton;
class QWidget;

class TButton final : public TControl {
public:
    TButton(std::string name, QWidget* parent);

    void SetCaption(const AnsiString& caption);
    void Click();

    TNotifyEvent OnClick;

private:
    QPushButton* button_;
};
