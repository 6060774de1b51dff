#pragma once

#include "components/TCaptionControl.h"

class QLabel;

// Plain text, top-left aligned, never focused.
class TLabel final : public TCaptionControl<QLabel> {
public:
    TLabel(std::string name, QWidget* parent);
};
