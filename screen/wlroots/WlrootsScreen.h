#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "screen/RestingPace.h"
#include "screen/ScreenBackend.h"

class QTimer;

// The screen of a wlroots desktop (sway, labwc), on a Wayland connection of
// the reader's own: the pointer from an ext-image-copy-capture cursor session
// on every output, the pixel from a wlr-screencopy of the small box beneath
// it (WlrootsOutput). Reads look at memory only; the connection's descriptor
// wakes the event loop when a position or a copy arrives, and nothing else
// runs while the screen and the pointer are still.
//
// What the compositor cannot give reads as the failure value, with one line
// on standard error until it can be read again: no pointer on the seat, no
// position from any output (a software cursor; a hidden pointer; a capture
// elsewhere that painted the cursor, after which positions stop until the
// cursor's image changes). A lost connection is opened again: after a tenth
// of a second, then once a second.
class WlrootsScreen final : public ScreenBackend {
public:
    // Where the lines go; by default standard error, as "kulvet: ...".
    using Note = std::function<void(const std::string&)>;
    explicit WlrootsScreen(Note note = {});
    ~WlrootsScreen() override;
    WlrootsScreen(const WlrootsScreen&) = delete;
    WlrootsScreen& operator=(const WlrootsScreen&) = delete;

    // In the output's device pixels, moved by the output's place in the layout.
    bool ReadCursorPos(TPoint& point) override;
    // The pixel under the pointer, for the point ReadCursorPos gave.
    TColor ReadPixel(int x, int y) override;
    bool TakeChange() override;

private:
    struct Connection;
    struct Reading {
        TPoint point;
        TColor colour;
    };

    void Connect();
    void Lose(const std::string& why);
    void Look();        // what the outputs say now
    void Unreadable();  // the grace after the pointer left every output is over
    void Say(const std::string& line);

    Note note_;
    // How often changes under a resting pointer are read, for every output.
    RestingPace pace_{RestingPace::Clock::now()};
    std::unique_ptr<Connection> connection_;
    std::optional<Reading> reading_;
    bool changed_ = true;
    bool unreadable_ = false;  // the pointer is on no output, past the grace
    bool said_ = false;        // a line says why the colour cannot be read; none again until it can
    int failedAttempts_ = 0;
    std::unique_ptr<QTimer> reconnect_;
    std::unique_ptr<QTimer> grace_;
};
