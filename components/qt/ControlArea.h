#pragma once

#include <QWidget>

// The client area of a form, where its controls stand. Assistive technology
// meets only the controls in it that can be seen (see Accessibility.h).
class ControlArea final : public QWidget {
public:
    using QWidget::QWidget;
};
