#pragma once

#include <QObject>

#include <functional>
#include <vector>

#include "screen/wayland/MonitorSet.h"

class QScreen;
class QDBusPendingCallWatcher;

// Tells when the displays change and which monitors are present.
//
// A change is any of Qt's screens added, removed, moved, resized or rescaled,
// or GNOME's display configuration announcing new monitors (mutter's
// DisplayConfig MonitorsChanged): what a desktop does as it drops a monitor's
// stream from a screen share.
//
// The monitors are named by what the desktop matches a restore on:
// - GNOME (mutter's DisplayConfig on the session bus): each enabled monitor
//   by its vendor, product and serial, as mutter restores a share; moving,
//   rescaling or a new resolution keep the set.
// - Elsewhere (KDE Plasma's portal names outputs by their place): each of
//   Qt's screens by its top-left corner on the desktop, with its maker, model
//   and serial when Qt knows them (Qt's Wayland platform; Xwayland has none,
//   and its output names change as outputs come back).
class MonitorSetWatch final : public QObject {
    Q_OBJECT

public:
    // `onChange` runs from the event loop at each change.
    explicit MonitorSetWatch(std::function<void()> onChange);
    ~MonitorSetWatch() override;

    // Names the monitors present; `done` runs later from the event loop,
    // unless this is destroyed first. A newer call supersedes an older one.
    void Identify(std::function<void(const MonitorSet&)> done);

private slots:
    void OnMutterMonitorsChanged();

private:
    void Watch(QScreen* screen);
    void OnMutterState(QDBusPendingCallWatcher* call);
    void Answer(const MonitorSet& set);

    std::function<void()> onChange_;
    std::function<void(const MonitorSet&)> done_;
    unsigned asked_ = 0;  // the newest Identify
};

// Qt's screens as named off GNOME.
MonitorSet QtScreenSet();
