#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "screen/ScreenBackend.h"
#include "screen/wayland/SharedMonitor.h"

// The PipeWire side of a screen share: one input stream per shared monitor,
// each keeping its newest frame and pointer in a MonitorPicture. The streams'
// callbacks run on a PipeWire loop that the program's own event loop serves
// (a socket notifier on its descriptor; no real-time processing flag), so
// they never run at the same time as a read. PipeWire itself may run threads
// of its own; none of them calls us.
class PipeWireMonitors final {
public:
    // What failed: the connection to PipeWire, or one monitor's stream (it
    // ended, as when the desktop stops the share, or it failed).
    enum class Failure { ConnectionLost, StreamEnded };
    using FailureHandler = std::function<void(Failure failure, const std::string& reason)>;
    // Why reads stopped when the desktop ended a running share.
    static constexpr const char* kEndedByDesktop =
        "the desktop ended the screen share (stopped from its indicator, or a shared monitor went "
        "away)";

    // Takes ownership of `pipeWireFd` (from the portal's OpenPipeWireRemote).
    // `onFailure` runs at most once, from inside a PipeWire callback, when
    // PipeWire goes away or a stream fails or ends: it must not destroy this
    // object there and then. Reads fail from that moment on.
    PipeWireMonitors(int pipeWireFd, const std::vector<SharedMonitor>& monitors,
                     FailureHandler onFailure);
    ~PipeWireMonitors();
    PipeWireMonitors(const PipeWireMonitors&) = delete;
    PipeWireMonitors& operator=(const PipeWireMonitors&) = delete;

    // False when the connection could not be set up at all.
    bool Connected() const;

    // A point for the pointer's hot spot that Pixel answers for (see
    // PointerMap); false while no stream puts the pointer inside its picture.
    bool CursorPos(TPoint& point) const;
    // The pixel at a point from CursorPos, from the newest full frame, or CLR_INVALID.
    TColor Pixel(int x, int y) const;

    // Buffers taken so far, frames and pointer-only ones: the picture or the
    // pointer can only have changed when this has grown.
    std::uint64_t BuffersTaken() const;
    // Full frames taken so far, of every monitor (for the benchmark).
    std::uint64_t FramesTaken() const;
    // When the newest buffer that moved the pointer arrived (for the benchmark).
    std::chrono::steady_clock::time_point LastCursorBuffer() const;

    // Defined in the source file only; named here for its PipeWire callbacks.
    struct Stream;      // one monitor's stream and its picture
    struct Connection;  // the PipeWire loop, context and core

private:
    std::unique_ptr<Connection> connection_;
};
