#include "components/qt/NeverMaximised.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class MaximiseUndo final : public QObject {
public:
    explicit MaximiseUndo(QWidget* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowStateChange &&
            (window_->windowState() & Qt::WindowMaximized)) {
            // After the change has been handled: the window manager is told to
            // restore, and gives back the geometry it kept from before.
            QTimer::singleShot(0, window_, [window = window_] {
                window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
            });
        }
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

void KeepNeverMaximised(QWidget* window) {
    window->installEventFilter(new MaximiseUndo(window));  // owned by the window
}
