#pragma once

#include "components/TControl.h"
#include "text/AnsiString.h"

// A control that shows a caption: a label or a button. Instantiated for
// QLabel and QPushButton in TCaptionControl.cpp.
template <typename QtWidget>
class TCaptionControl : public TWidgetControl<QtWidget> {
public:
    using TWidgetControl<QtWidget>::TWidgetControl;

    void SetCaption(const AnsiString& caption);
};
