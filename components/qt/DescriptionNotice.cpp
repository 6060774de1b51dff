#include "components/qt/DescriptionNotice.h"

#include <QAccessible>
#include <QWidget>

DescriptionNotice::DescriptionNotice(QWidget* widget, std::chrono::milliseconds interval)
    : widget_(widget) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(interval);
    QObject::connect(&quiet_, &QTimer::timeout, &quiet_, [this] {
        if (pending_) {
            Send();
        }
    });
}

void DescriptionNotice::Changed() {
    // Without a listener Qt would still build the event and the widget's
    // presentation; the check keeps a change as cheap as before.
    if (!QAccessible::isActive()) {
        return;
    }
    if (quiet_.isActive()) {
        pending_ = true;
        return;
    }
    Send();
}

void DescriptionNotice::Send() {
    pending_ = false;
    QAccessibleEvent event(widget_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
    if (quiet_.interval() > 0) {
        quiet_.start();
    }
}
