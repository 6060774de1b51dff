#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "XTestClient.h"
#include "screen/x11/XcbScreen.h"

// Reads `read` until it gives `expected`, for five seconds at most; returns the last value.
template <typename T, typename Read>
T Eventually(const T& expected, Read read) {
    T value = read();
    for (int i = 0; i < 250 && value != expected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        value = read();
    }
    return value;
}

// The real program on a test's own X server, started with extra environment
// variables, its window found and given the focus.
class KulvetWindow final {
public:
    KulvetWindow(const std::string& display, const std::vector<std::string>& environment = {},
                 int scale = 1);

    ChildProcess& Process() { return *process_; }
    XTestClient& Client() { return client_; }
    const XTestClient::Geometry& Geometry() const { return window_; }
    int Scale() const { return scale_; }

    // A point of the layout's client area (96-dpi pixels), on the screen.
    int ScreenX(int clientX) const { return window_.x + clientX * scale_; }
    int ScreenY(int clientY) const {
        return window_.y + window_.height - 79 * scale_ + clientY * scale_;
    }

    std::string Run(const std::string& command);  // a shell command on this display
    void Key(const std::string& keys);            // xdotool key names
    void ClickAt(int clientX, int clientY);
    void TypeCode(const std::string& code);  // into Edit6, applied by its last key release
    void SetClipboard(const std::string& text);

    TColor Pixel(int clientX, int clientY);
    TColor SwatchBecomes(TColor expected);  // the current swatch Edit8
    std::string ClipboardBecomes(const std::string& expected);

private:
    std::string display_;
    XTestClient client_;
    XcbScreen screen_;
    std::unique_ptr<ChildProcess> process_;
    XTestClient::Geometry window_{};
    int scale_;
};
