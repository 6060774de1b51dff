/*
 * Forwards a control's properties to its Qt widget, which also holds most of their state.
 * Visibility and the tab stop are kept here as well, so they can be read back as they were set,
 * whatever the widget reports.
 */
#include "components/TControl.h"

#include <QWidget>

#include "components/QtText.h"

TControl::TControl(std::string name, QWidget* widget)
    : TComponent(std::move(name)), widget_(widget) {
    widget_->setObjectName(QString::fromStdString(Name()));
}

void TControl::SetBounds(int left, int top, int width, int height) {
    widget_->setGeometry(left, top, width, height);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    widget_->setVisible(visible);
}

bool TControl::Enabled() const {
    return widget_->isEnabled();
}
void TControl::SetEnabled(bool enabled) {
    widget_->setEnabled(enabled);
}
void TControl::SetCursor(Qt::CursorShape shape) {
    widget_->setCursor(shape);
}
void TControl::SetFont(const QFont& font) {
    widget_->setFont(font);
}

void TControl::SetAccessibleName(const AnsiString& name) {
    widget_->setAccessibleName(ToQString(name));
}

void TControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    // A widget that refuses the focus, as a label does, keeps refusing it; only the stored flag
    // changes.
    if (widget_->focusPolicy() != Qt::NoFocus) {
        // A control off the tab order can still take the focus by a click.
        widget_->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}
