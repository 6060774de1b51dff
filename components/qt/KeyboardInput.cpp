#include "components/KeyboardInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "components/qt/QtApplication.h"
#include "components/qt/QtKeys.h"

void keybd_event(std::uint8_t virtualKey, std::uint8_t, std::uint32_t flags, std::uintptr_t) {
    const int qtKey = QtKeyOf(virtualKey);
    if ((flags & KEYEVENTF_KEYUP) != 0 || qtKey == 0) {
        return;
    }
    // The window that regains the focus after a dialog may not be active yet;
    // its focus widget is where the key goes.
    QWidget* window = QApplication::activeWindow();
    if (window == nullptr) {
        window = QtMainWindow();
    }
    QWidget* target = window != nullptr ? window->focusWidget() : nullptr;
    if (target == nullptr) {
        target = window;
    }
    if (target == nullptr) {
        return;
    }
    QKeyEvent press(QEvent::KeyPress, qtKey, QGuiApplication::queryKeyboardModifiers());
    QApplication::sendEvent(target, &press);
}
