/*
 * Asks mutter over D-Bus for the enabled monitors and falls back to Qt's screens when the answer
 * is an error or yields no monitor. Identify stores the callback and sends the call without
 * blocking; the reply passes through OnMutterState to Answer, which runs the callback. Separately,
 * Qt's screen signals and mutter's own signal all lead to onChange_, which is told nothing of what
 * changed.
 */
#include "screen/wayland/MonitorSetWatch.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <string>
#include <utility>

namespace {

const QString kDisplayConfig = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString kDisplayConfigPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");

// The monitors of mutter's logical monitors (the enabled ones), from
// GetCurrentState's third value, a(iiduba(ssss)a{sv}); empty when it has
// another shape.
MonitorSet EnabledMonitors(const QVariant& value) {
    if (value.metaType() != QMetaType::fromType<QDBusArgument>()) {
        return {};
    }
    const QDBusArgument logical = value.value<QDBusArgument>();
    // The reads below are fixed to this signature, so another shape is turned away before anything
    // is taken from it.
    if (logical.currentSignature() != QLatin1String("a(iiduba(ssss)a{sv})")) {
        return {};
    }
    std::vector<std::string> monitors;
    logical.beginArray();
    while (!logical.atEnd()) {
        int x = 0;
        int y = 0;
        double scale = 1;
        uint transform = 0;
        bool primary = false;
        logical.beginStructure();
        // Each >> takes the next value in the stream, so these are read to reach the monitors
        // behind them, then dropped.
        logical >> x >> y >> scale >> transform >> primary;
        logical.beginArray();
        // Mirrored monitors share one logical monitor, so several may be listed here.
        while (!logical.atEnd()) {
            QString connector, vendor, product, serial;
            logical.beginStructure();
            logical >> connector >> vendor >> product >> serial;
            logical.endStructure();
            // As mutter's restore data names a monitor; not its connector.
            monitors.push_back(
                (vendor + QLatin1Char(':') + product + QLatin1Char(':') + serial).toStdString());
        }
        logical.endArray();
        QVariantMap properties;
        logical >> properties;
        logical.endStructure();
    }
    logical.endArray();
    return MonitorSet(std::move(monitors));
}

}  // namespace

MonitorSet QtScreenSet() {
    std::vector<std::string> monitors;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QPoint at = screen->geometry().topLeft();
        QString name = QStringLiteral("%1x%2").arg(at.x()).arg(at.y());
        const QString maker = screen->manufacturer() + QLatin1Char(' ') + screen->model() +
                              QLatin1Char(' ') + screen->serialNumber();
        // With all three unknown only the joining spaces are left, and the name stays the corner
        // alone, such as "1920x0"; otherwise it reads "1920x0 maker model serial".
        if (!maker.trimmed().isEmpty()) {
            name += QLatin1Char(' ') + maker.trimmed();
        }
        monitors.push_back(name.toStdString());
    }
    return MonitorSet(std::move(monitors));
}

MonitorSetWatch::MonitorSetWatch(std::function<void()> onChange) : onChange_(std::move(onChange)) {
    // Without a QGuiApplication the cast gives null and only the D-Bus signal is watched.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            Watch(screen);
            onChange_();
        });
        connect(app, &QGuiApplication::screenRemoved, this, [this] { onChange_(); });
        // screenAdded reports only later screens, so those already present are hooked up here.
        for (QScreen* screen : QGuiApplication::screens()) {
            Watch(screen);
        }
    }
    // The empty service name accepts the signal from any sender. The destructor repeats these
    // arguments, which must match for the disconnect to work.
    QDBusConnection::sessionBus().connect(QString(), kDisplayConfigPath, kDisplayConfig,
                                          QStringLiteral("MonitorsChanged"), this,
                                          SLOT(OnMutterMonitorsChanged()));
}

MonitorSetWatch::~MonitorSetWatch() {
    QDBusConnection::sessionBus().disconnect(QString(), kDisplayConfigPath, kDisplayConfig,
                                             QStringLiteral("MonitorsChanged"), this,
                                             SLOT(OnMutterMonitorsChanged()));
}

// Nothing merges these signals, so one change to a screen can run onChange_ several times.
void MonitorSetWatch::Watch(QScreen* screen) {
    connect(screen, &QScreen::geometryChanged, this, [this] { onChange_(); });
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { onChange_(); });
    connect(screen, &QScreen::physicalDotsPerInchChanged, this, [this] { onChange_(); });
    connect(screen, &QScreen::orientationChanged, this, [this] { onChange_(); });
}

void MonitorSetWatch::OnMutterMonitorsChanged() {
    onChange_();
}

void MonitorSetWatch::Identify(std::function<void(const MonitorSet&)> done) {
    done_ = std::move(done);
    // Ties a reply to its call: after two quick calls asked_ is 2, so the reply to call 1 is
    // dropped, and its callback, already overwritten, never runs.
    const unsigned asked = ++asked_;
    QDBusMessage state = QDBusMessage::createMethodCall(
        kDisplayConfig, kDisplayConfigPath, kDisplayConfig, QStringLiteral("GetCurrentState"));
    // Never started on demand: only a running GNOME has it.
    state.setAutoStartService(false);
    // A child of this object, so the watcher goes with it and no reply is handled after
    // destruction.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(state), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, asked](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (asked == asked_) {
                    OnMutterState(call);
                }
            });
}

void MonitorSetWatch::OnMutterState(QDBusPendingCallWatcher* call) {
    const QDBusMessage reply = call->reply();
    MonitorSet set;
    // An error reply, as when no such service runs, leaves the set empty.
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 4) {
        set = EnabledMonitors(reply.arguments().at(2));
    }
    Answer(set.Empty() ? QtScreenSet() : set);
}

void MonitorSetWatch::Answer(const MonitorSet& set) {
    // done_ is emptied before the call, so the callback may call Identify again without losing the
    // new one.
    if (auto done = std::exchange(done_, nullptr)) {
        done(set);
    }
}
