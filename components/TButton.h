/*
 * A push button whose press, or a call to Click(), fires OnClick.
 */
#pragma once

#include "components/TCaptionControl.h"

class QPushButton;

class TButton final : public TCaptionControl<QPushButton> {
public:
    TButton(std::string name, QWidget* parent);

    void Click();
    TNotifyEvent OnClick;
};
