/*
 * Starts the program on a given X display and drives it from outside as a user would, through
 * xdotool, xclip and X connections of its own. The constructor waits for the window and stores its
 * place once in window_, from which clicks and pixel reads work out their screen points, so the
 * window must stay where it was found. The input methods end in a fixed pause for the program to
 * react, while the checks poll until the wanted value shows.
 */
#include "KulvetWindow.h"

#include <stdexcept>

using namespace std::chrono_literals;

KulvetWindow::KulvetWindow(const std::string& display, const std::vector<std::string>& environment,
                           int scale)
    : display_(display), client_(display), screen_(display), scale_(scale) {
    // An X11 session: never a screen share from the desktop the tests run on.
    std::vector<std::string> variables = {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb",
                                          "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11",
                                          "QT_SCALE_FACTOR=" + std::to_string(scale)};
    variables.insert(variables.end(), environment.begin(), environment.end());
    process_ = std::make_unique<ChildProcess>(KULVET_BINARY, variables);
    // Up to 500 tries 20 ms apart: about ten seconds for a slow start.
    for (int i = 0; i < 500 && window_.window == 0; ++i) {
        if (auto found = client_.FindWindow("Kulvet")) {
            window_ = *found;
        } else {
            std::this_thread::sleep_for(20ms);
        }
    }
    if (window_.window == 0) {
        throw std::runtime_error("the window never appeared");
    }
    Run("xdotool windowfocus --sync " + std::to_string(window_.window));
    std::this_thread::sleep_for(300ms);
}

std::string KulvetWindow::Run(const std::string& command) {
    return RunCommand(display_, command);
}

void KulvetWindow::Key(const std::string& keys) {
    Run("xdotool key --delay 30 " + keys);
    std::this_thread::sleep_for(200ms);
}

void KulvetWindow::ClickAt(int clientX, int clientY) {
    client_.MovePointer(ScreenX(clientX), ScreenY(clientY));
    Run("xdotool click 1");
    std::this_thread::sleep_for(200ms);
}

void KulvetWindow::TypeCode(const std::string& code) {
    // The click gives the field the focus and ctrl+a with BackSpace empties it, so the new code
    // replaces the old text instead of joining it.
    ClickAt(60, 58);
    Key("ctrl+a BackSpace");
    Run("xdotool type --delay 30 '" + code + "'");
    std::this_thread::sleep_for(200ms);
}

void KulvetWindow::SetClipboard(const std::string& text) {
    // xclip stays behind to serve the selection; it must not hold our pipe open.
    Run("printf '%s' '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1");
    std::this_thread::sleep_for(100ms);
}

// At scale 2 the layout point 17, 58 is read 34 pixels right of the window's left edge and 42
// above its bottom edge (158 - 116).
TColor KulvetWindow::Pixel(int clientX, int clientY) {
    return screen_.ReadPixel(ScreenX(clientX), ScreenY(clientY));
}

TColor KulvetWindow::SwatchBecomes(TColor expected) {
    return Eventually(expected, [this] { return Pixel(17, 58); });
}

std::string KulvetWindow::ClipboardBecomes(const std::string& expected) {
    // A bounded read: a client that never answers would hold xclip forever.
    return Eventually(
        expected, [this] { return Run("timeout 1 xclip -selection clipboard -o 2>/dev/null"); });
}
