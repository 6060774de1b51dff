#pragma once

#include <QPointer>
#include <QWidget>

#include "components/TControl.h"
#include "components/qt/QtFont.h"

// What stands behind a control on Qt: its widget, which belongs to the
// parent's widget tree. The control's end takes the widget with it; a widget
// that its window took first is simply gone.
class TControlPeer {
public:
    explicit TControlPeer(QWidget* widget) : widget_(widget) {}
    virtual ~TControlPeer() { delete widget_.data(); }
    TControlPeer(const TControlPeer&) = delete;
    TControlPeer& operator=(const TControlPeer&) = delete;

    QWidget* Widget() const { return widget_.data(); }
    // Where the control's own controls stand.
    virtual QWidget* ChildArea() const { return Widget(); }
    // Whether SetVisible shows and hides the widget at once; a form shows
    // only when the application or the program says so.
    virtual bool ShowsWhenVisible() const { return true; }
    // Which stand-in face draws the control's font.
    virtual FontUse UseOfFont() const { return FontUse::Caption; }

private:
    QPointer<QWidget> widget_;
};

// The widget behind `control` (null once its window has gone), and where the
// controls stand inside it: the Qt backend's own accessors, for the program's
// entry and for tests.
QWidget* QtWidget(const TControl* control);
QWidget* QtChildArea(const TControl* control);

// The widget in which a new control of `parent` stands.
inline QWidget* ChildAreaOf(TWinControl* parent) {
    return parent != nullptr ? parent->Peer().ChildArea() : nullptr;
}
