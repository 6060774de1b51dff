#pragma once

#include <Qt>

#include "components/TObject.h"
#include "text/AnsiString.h"

class QFont;
class QWidget;

// A visible control on a form. The Qt widget belongs to the form's widget tree.
class TControl : public TComponent {
public:
    TControl(std::string name, QWidget* widget);

    QWidget* Widget() const { return widget_; }

    void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    void SetCursor(Qt::CursorShape shape);
    void SetFont(const QFont& font);
    // The name assistive technology gives the control where neither its own
    // caption nor a label's names it.
    void SetAccessibleName(const AnsiString& name);

    // Position in the form's tab order, and whether the Tab key stops here.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order) { tabOrder_ = order; }
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);

private:
    QWidget* widget_;
    bool visible_ = true;  // the widget's own flag follows its window being shown
    int tabOrder_ = -1;
    bool tabStop_ = false;
};

// A control over a widget of type QtWidget that it creates in `parent`.
template <typename QtWidget>
class TWidgetControl : public TControl {
protected:
    TWidgetControl(std::string name, QWidget* parent)
        : TControl(std::move(name), new QtWidget(parent)) {}  // owned by the parent widget

    QtWidget* QtControl() const { return static_cast<QtWidget*>(Widget()); }
};
