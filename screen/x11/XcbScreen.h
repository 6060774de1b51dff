#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "screen/ScreenBackend.h"
#include "screen/x11/XcbWatchTiming.h"

class QTimer;
struct xcb_connection_t;

// Reads the pointer and the pixels of the X server's first screen through its
// own XCB connection: one round trip per read, errors answered as values.
// A lost connection is opened again on a later read: at once, then after a
// short wait, then about once a second while the server does not answer;
// meanwhile TakeChange answers false, and a timer wakes the loop for the
// next attempt. TakeChange watches the connection for changes
// (XcbChangeWatch) once the sampler first asks, and answers true on every
// call where it cannot.
class XcbScreen final : public ScreenBackend {
public:
    // `display` as for xcb_connect; empty means $DISPLAY.
    explicit XcbScreen(std::string display = {}, XcbWatchTiming timing = {});
    ~XcbScreen() override;

    bool ReadCursorPos(TPoint& point) override;
    TColor ReadPixel(int x, int y) override;
    bool TakeChange() override;

private:
    struct Connection;
    std::string display_;
    XcbWatchTiming timing_;
    std::unique_ptr<Connection> connection_;
    int failedAttempts_ = 0;
    std::chrono::steady_clock::time_point nextAttempt_;
    std::unique_ptr<QTimer> nextAttemptTimer_;

    Connection* Live();
    // Whether a pass may open the connection now; if not, the timer is set.
    bool AttemptDue();
};
