/*
 * Filters the application's native events while the object lives and calls back when an X destroy
 * notification names the watched window. The application object must exist at both construction
 * and destruction.
 */
#include "components/qt/NativeWindowWatch.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QWidget>

NativeWindowWatch::NativeWindowWatch(const QWidget& window, std::function<void()> destroyed)
    : window_(window), destroyed_(std::move(destroyed)) {
    QCoreApplication::instance()->installNativeEventFilter(this);
}

NativeWindowWatch::~NativeWindowWatch() {
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool NativeWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by a client, so it is masked off before comparing.
    if ((event->response_type & 0x7f) != XCB_DESTROY_NOTIFY) {
        return false;
    }
    // When Qt destroys the window itself, it has let go of the id before the
    // notification comes back.
    const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
    // Unlike winId(), this does not create a native window when there is none.
    const WId id = window_.internalWinId();
    if (id != 0 && destroyed->window == id && destroyed_) {
        destroyed_();
    }
    return false;
}
