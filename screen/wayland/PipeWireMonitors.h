#pragma once

#include <cstddef>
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
//
// Each monitor's stream lives and ends on its own: one that ends or fails
// leaves the others reading, and points on its monitor read the failure value.
// PipeWire tells a stream nothing when its link cannot agree on a format, so
// each producer's formats are asked for once: one that offers none we read
// fails its monitor's stream.
class PipeWireMonitors final {
public:
    // How one monitor's stream ended.
    enum class StreamEnd {
        Gone,    // its node went away: the monitor left the share, or the share was stopped
        Failed,  // it can never be read (no format both sides accept): final for this monitor
    };
    // Why every read fails from now on.
    enum class Failure {
        ConnectionLost,    // the connection to PipeWire broke
        NoStreamLeft,      // every stream ended, at least one of them Gone
        NoStreamReadable,  // every stream Failed: a new share of the same monitors fails alike
    };
    struct Handlers {
        // One monitor's stream ended; `monitor` is its place in the list given.
        std::function<void(std::size_t monitor, StreamEnd end, const std::string& reason)>
            onStreamEnded;
        // Runs at most once: no stream is left (after the last onStreamEnded),
        // or the connection to PipeWire was lost (no onStreamEnded then).
        std::function<void(Failure failure, const std::string& reason)> onFailure;
    };
    // Why reads stopped when the desktop ended a running share.
    static constexpr const char* kEndedByDesktop =
        "the desktop ended the screen share (stopped from its indicator, or a shared monitor went "
        "away)";

    // Takes ownership of `pipeWireFd` (from the portal's OpenPipeWireRemote).
    // The handlers run from inside a PipeWire callback: they must not destroy
    // this object there and then.
    PipeWireMonitors(int pipeWireFd, const std::vector<SharedMonitor>& monitors, Handlers handlers);
    ~PipeWireMonitors();
    PipeWireMonitors(const PipeWireMonitors&) = delete;
    PipeWireMonitors& operator=(const PipeWireMonitors&) = delete;

    // False when the connection could not be set up at all, or no stream could.
    bool Connected() const;
    // The monitors whose streams still run; 0 once the connection is lost.
    std::size_t StreamsLeft() const;
    // Whether monitor `monitor` (its place in the list given) is still read.
    bool Reading(std::size_t monitor) const;

    // A point for the pointer's hot spot that Pixel answers for (see
    // PointerMap); false while no stream puts the pointer inside its picture.
    bool CursorPos(TPoint& point) const;
    // The pixel at a point from CursorPos, from the newest full frame, or CLR_INVALID.
    TColor Pixel(int x, int y) const;

    // Whether the streams ask for the resting rate: frames kept coming under a
    // pointer still for a second, on a share of one monitor (see the source file).
    bool Resting() const;

    // Buffers taken so far, frames and pointer-only ones: the picture or the
    // pointer can only have changed when this has grown.
    std::uint64_t BuffersTaken() const;

    // Defined in the source file only; named here for its PipeWire callbacks.
    struct Stream;      // one monitor's stream and its picture
    struct Connection;  // the PipeWire loop, context and core

private:
    std::unique_ptr<Connection> connection_;
};
