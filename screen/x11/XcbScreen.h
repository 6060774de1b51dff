#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "screen/ScreenBackend.h"
#include "screen/x11/XcbWatchTiming.h"

class QTimer;
struct xcb_connection_t;

// Reads the pointer and the pixels of the X server's first screen through its
// own XCB connection, errors answered as values. Each read is a request of
// its own; within a pass, the pixel's read is sent twice at once, as the
// pass reads the pixel under the pointer twice (swatch and code), so the two
// cost one round trip.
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
    // A pass began at the last TakeChange that answered true.
    bool passOpen_ = false;
    bool TakeChangeOnConnection();
    // Whether a pass may open the connection now; if not, the timer is set.
    bool AttemptDue();
};
