#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "screen/ScreenBackend.h"

struct xcb_connection_t;

// Reads the pointer and the pixels of the X server's first screen through its
// own XCB connection: one round trip per read, errors answered as values.
// A lost connection is opened again on a later read: at once, then after a
// short wait, then about once a second while the server does not answer.
// TakeChange watches the connection for changes (XcbChangeWatch) once the
// sampler first asks, and answers true on every call where it cannot.
class XcbScreen final : public ScreenBackend {
public:
    // `display` as for xcb_connect; empty means $DISPLAY.
    explicit XcbScreen(std::string display = {});
    ~XcbScreen() override;

    bool ReadCursorPos(TPoint& point) override;
    TColor ReadPixel(int x, int y) override;
    bool TakeChange() override;

private:
    struct Connection;
    std::string display_;
    std::unique_ptr<Connection> connection_;
    int failedAttempts_ = 0;
    std::chrono::steady_clock::time_point nextAttempt_;

    Connection* Live();
};
