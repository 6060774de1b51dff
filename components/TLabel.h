#pragma once

#include "components/TControl.h"
#include "text/AnsiString.h"

class QLabel;

class TLabel final : public TWidgetControl<QLabel> {
public:
    TLabel(std::string name, QWidget* parent);

    void SetCaption(const AnsiString& caption);
};
