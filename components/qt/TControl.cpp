/*
 * Carries out a control's common properties on the Qt widget its peer holds. Visibility and tab
 * stop are also recorded in the control itself, while the enabled state is read back from the
 * widget.
 */
#include "components/TControl.h"

#include "components/qt/ControlPeer.h"
#include "components/qt/QtFont.h"
#include "components/qt/QtText.h"

TControl::TControl(std::string name, TWinControl* parent, std::unique_ptr<TControlPeer> peer)
    : TComponent(std::move(name)), parent_(parent), peer_(std::move(peer)) {
    // Name() is read because the name argument has been moved from by now.
    peer_->Widget()->setObjectName(QString::fromStdString(Name()));
}

TControl::~TControl() = default;

QWidget* QtWidget(const TControl* control) {
    return control->Peer().Widget();
}
QWidget* QtChildArea(const TControl* control) {
    return control->Peer().ChildArea();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    peer_->Widget()->setGeometry(left, top, width, height);
}

void TControl::SetVisible(bool visible) {
    visible_ = visible;
    // The widget's own flag follows its window being shown, hence ours.
    if (peer_->ShowsWhenVisible()) {
        peer_->Widget()->setVisible(visible);
    }
}

// Qt also answers false while a parent widget is disabled, even after SetEnabled(true) here.
bool TControl::Enabled() const {
    return peer_->Widget()->isEnabled();
}
void TControl::SetEnabled(bool enabled) {
    peer_->Widget()->setEnabled(enabled);
}

void TControl::SetCursor(TCursor cursor) {
    if (cursor == crArrow) {
        peer_->Widget()->setCursor(Qt::ArrowCursor);
    } else {
        peer_->Widget()->unsetCursor();
    }
}

void TControl::FontChanged() {
    peer_->Widget()->setFont(QtFont(*font_, peer_->UseOfFont()));
}

void TControl::SetAccessibleName(const AnsiString& name) {
    peer_->Widget()->setAccessibleName(ToQString(name));
}

void TControl::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    QWidget* widget = peer_->Widget();
    // A widget that takes no focus is left alone, since either policy below would make it
    // focusable.
    if (widget->focusPolicy() != Qt::NoFocus) {
        // A control off the tab order can still take the focus by a click.
        widget->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }
}
