/*
 * Asks the desktop portal for ScreenCast's AvailableCursorModes property, blocking the caller, and
 * tests the metadata bit in the answer.
 */
#include "screen/wayland/PortalPointer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace {

constexpr unsigned kCursorMetadata = 4;
constexpr int kTimeoutMs = 2000;

}  // namespace

bool PortalSendsPointer() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.portal.ScreenCast")
        << QStringLiteral("AvailableCursorModes");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return false;
    }
    // Get wraps the property in a variant, hence the double unwrapping; a value of another type
    // ends up as 0. Modes 7 give 7 & 4 = 4, true; modes 3 give 0, false.
    const unsigned modes = reply.arguments().first().value<QDBusVariant>().variant().toUInt();
    return (modes & kCursorMetadata) != 0;
}
