#pragma once

#include "components/TControl.h"
#include "text/AnsiString.h"

class QLabel;
class QWidget;

class TLabel final : public TControl {
public:
    TLabel(std::string name, QWidget* parent);

    void SetCaption(const AnsiString& caption);

private:
    QLabel* label_;
};
