#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screen/ScreenBackend.h"

// The PipeWire side of a screen cast: one input stream per shared monitor,
// served from the program's own event loop (a socket notifier on the
// PipeWire loop's descriptor; no thread). Each stream keeps its own copy of
// the newest full frame and the pointer position from its cursor metadata,
// so reading a point touches memory only.
class ScreenCastStreams final {
public:
    struct Monitor {
        std::uint32_t node = 0;
        TPoint position;  // where the monitor sits on the desktop
    };
    using FailureHandler = std::function<void(const std::string& reason)>;
    // Why reads stopped when the desktop ended a running share.
    static constexpr const char* kEndedByDesktop =
        "the desktop ended the screen share (stopped from its indicator, or a shared monitor went "
        "away)";

    // Takes ownership of `pipeWireFd` (from the portal's OpenPipeWireRemote).
    // `onFailure` is called at most once, from the event loop, when PipeWire
    // goes away or a stream ends or fails.
    ScreenCastStreams(int pipeWireFd, const std::vector<Monitor>& monitors,
                      FailureHandler onFailure);
    ~ScreenCastStreams();
    ScreenCastStreams(const ScreenCastStreams&) = delete;
    ScreenCastStreams& operator=(const ScreenCastStreams&) = delete;

    // False when the connection could not be set up at all.
    bool Connected() const;

    // The pointer's hot spot on the desktop, from the newest cursor metadata.
    bool CursorPos(TPoint& point) const;
    // The pixel in the newest full frame of the monitor holding the point,
    // or CLR_INVALID.
    TColor Pixel(int x, int y) const;

    // Buffers taken so far, frames and pointer-only ones: the picture or the
    // pointer can only have changed when this has grown.
    std::uint64_t BuffersTaken() const;

    // When the newest buffer that moved the pointer arrived (for the benchmark).
    std::chrono::steady_clock::time_point LastCursorBuffer() const;

    // Defined in the source file only; named here for its PipeWire callbacks.
    struct Stream;      // one monitor's stream and its frame
    struct Connection;  // the PipeWire loop, context and core

private:
    std::unique_ptr<Connection> connection_;
};
