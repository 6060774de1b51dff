/*
 * Drives mutter's pointer and keyboard through blocking calls on the session bus. A remote desktop
 * session carries the input; for pointer moves a screen cast session is tied to it with one stream
 * per monitor, because absolute positions are given relative to a stream. The session is started
 * last, and its path then serves the key and motion calls until the destructor stops it. The
 * permission function at the end uses none of this and works through gdbus.
 */
#include "MutterInput.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariantMap>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace {

const QString kRemoteDesktop = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
const QString kScreenCast = QStringLiteral("org.gnome.Mutter.ScreenCast");

// Waits up to 10 seconds. An error reply, a timeout included, becomes an exception that starts
// with the method's name, so callers use the reply without checking it.
QDBusMessage Call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusMessage reply = QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        throw std::runtime_error(
            (method + QStringLiteral(": ") + reply.errorMessage()).toStdString());
    }
    return reply;
}

// A reply without an object path as its first argument gives an empty string, not an error.
QString PathOf(const QDBusMessage& reply) {
    return reply.arguments().value(0).value<QDBusObjectPath>().path();
}

}  // namespace

MutterInput::MutterInput() : MutterInput(std::vector<Monitor>{Monitor{}}) {}

// No screen cast is made, so streams_ stays empty, and that is how MovePointer recognises a
// session without a pointer.
MutterInput::MutterInput(KeysOnly) {
    session_ = PathOf(Call(kRemoteDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                           kRemoteDesktop, QStringLiteral("CreateSession")));
    Call(kRemoteDesktop, session_, kRemoteDesktop + QStringLiteral(".Session"),
         QStringLiteral("Start"));
}

MutterInput::MutterInput(const std::vector<Monitor>& monitors) {
    session_ = PathOf(Call(kRemoteDesktop, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"),
                           kRemoteDesktop, QStringLiteral("CreateSession")));
    // The cast is linked by the session's id, which differs from its object path and has to be
    // read as a property. Properties.Get wraps its result in a variant, hence the extra unwrapping
    // below.
    const QDBusMessage id =
        Call(kRemoteDesktop, session_, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"),
             {kRemoteDesktop + QStringLiteral(".Session"), QStringLiteral("SessionId")});
    const QString sessionId = id.arguments().value(0).value<QDBusVariant>().variant().toString();
    cast_ = PathOf(Call(kScreenCast, QStringLiteral("/org/gnome/Mutter/ScreenCast"), kScreenCast,
                        QStringLiteral("CreateSession"),
                        {QVariantMap{{QStringLiteral("remote-desktop-session-id"), sessionId}}}));
    // Streams are kept in the caller's order, which MovePointer relies on when several monitors
    // match a point.
    for (const Monitor& monitor : monitors) {
        streams_.push_back(
            {PathOf(Call(kScreenCast, cast_, kScreenCast + QStringLiteral(".Session"),
                         QStringLiteral("RecordMonitor"), {monitor.connector, QVariantMap()})),
             monitor});
    }
    // Starting the remote desktop session also starts the cast tied to it, so the streams have to
    // be recorded by now.
    Call(kRemoteDesktop, session_, kRemoteDesktop + QStringLiteral(".Session"),
         QStringLiteral("Start"));
}

MutterInput::~MutterInput() {
    // Call throws on an error reply, and an exception leaving a destructor would end the program.
    try {
        Call(kRemoteDesktop, session_, kRemoteDesktop + QStringLiteral(".Session"),
             QStringLiteral("Stop"));
    } catch (const std::exception&) {
        // mutter went first
    }
}

void MutterInput::MovePointer(double x, double y) {
    if (streams_.empty()) {
        throw std::runtime_error("MovePointer: this session has the keyboard only");
    }
    // Monitors sit side by side: the last one starting at or before the point.
    const Stream* holder = &streams_.front();
    // With monitors at x 0 and 640, both at y 0, the point (700, 10) matches both and the later
    // one wins, so the list must run from left to right. A point before every monitor stays with
    // the first.
    for (const Stream& s : streams_) {
        if (s.monitor.x <= x && s.monitor.y <= y) {
            holder = &s;
        }
    }
    const Stream& stream = *holder;
    // The stream expects its own pixels, counted from the monitor's corner: on a monitor at x 640
    // with scale 2, x 700 is sent as (700 - 640) * 2 = 120.
    Call(kRemoteDesktop, session_, kRemoteDesktop + QStringLiteral(".Session"),
         QStringLiteral("NotifyPointerMotionAbsolute"),
         {stream.path, (x - stream.monitor.x) * stream.monitor.scale,
          (y - stream.monitor.y) * stream.monitor.scale});
}

// One call sends one edge: a key pressed with true stays down until a second call with false.
void MutterInput::Key(std::uint32_t keysym, bool pressed) {
    Call(kRemoteDesktop, session_, kRemoteDesktop + QStringLiteral(".Session"),
         QStringLiteral("NotifyKeyboardKeysym"), {QVariant::fromValue(uint{keysym}), pressed});
}

// Keys go down in the order given and come up in reverse, so modifiers belong first: Control, C
// gives Control down, C down, C up, Control up.
void MutterInput::Chord(std::initializer_list<std::uint32_t> keysyms) {
    const std::vector<std::uint32_t> keys(keysyms);
    for (const std::uint32_t k : keys) {
        Key(k, true);
    }
    for (auto k = keys.rbegin(); k != keys.rend(); ++k) {
        Key(*k, false);
    }
}

// The token is the entry's id in all three calls, and sources is GVariant text placed inside the
// stored tuple. The true after the table name creates the table if it does not exist yet.
bool SeedScreenCastPermission(const std::string& token, const std::string& sources) {
    const std::string store =
        "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
        "--object-path /org/freedesktop/impl/portal/PermissionStore "
        "--method org.freedesktop.impl.portal.PermissionStore.";
    // QtDBus cannot build that nested variant, so gdbus sends it. The grant
    // goes to the application id that Qt registers Kulvet under with
    // xdg-desktop-portal 1.20 and later, and to none for the older portals,
    // which know no registration.
    const std::string command =
        store + "SetPermission screencast true " + token + " '' \"['yes']\" >/dev/null && " +
        store + "SetPermission screencast true " + token +
        " org.kulvet.Kulvet \"['yes']\" >/dev/null && " + store + "SetValue screencast true " +
        token + " \"<('GNOME', uint32 1, <(int64 0, int64 0, " + sources + ")>)>\" >/dev/null";
    // The calls are joined by &&, so the first failure skips the rest, and true means that both
    // grants and the value were stored.
    return std::system(command.c_str()) == 0;
}
