#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "screen/ScreenBackend.h"

// Where the pointer of a screen share is, and the points the screen functions
// hand out for it. The pointer is held as (monitor, device pixel): the
// monitor whose stream's cursor metadata puts the hot spot inside its own
// picture, and that picture's device pixel. No desktop layout position is
// needed, so monitors of any scale and placement read alike, and a
// neighbour's report of a cursor outside its own picture is never read as a
// pixel of it.
//
// The points are not desktop positions: monitor i's pixel (x, y) is the point
// (i × kBand + x, y), a point that only GetPixel needs to understand.
namespace PointerMap {

// Room for one monitor along x; no picture is as wide (16384 pixels at most
// are asked for). Monitors past the last band that fits a point are not read.
constexpr std::int64_t kBand = 32768;
constexpr std::size_t kMonitorsAtMost = 64;

// What one monitor's stream says: the size of its picture (the negotiated
// one while no frame has come, 0 × 0 before that) and the pointer, when its
// metadata puts it inside that picture.
struct MonitorView {
    std::int64_t width = 0, height = 0;
    bool pointerInside = false;
    std::int64_t pointerX = 0, pointerY = 0;
    std::uint64_t pointerSerial = 0;  // higher: reported later
};

struct Location {
    std::size_t monitor = 0;
    std::int64_t x = 0, y = 0;  // device pixels of that monitor's picture
};

// The pointer: on the monitor whose stream reports it inside its picture;
// where several do (near an edge), the newest report.
std::optional<Location> Pointer(const std::vector<MonitorView>& monitors);

// The point for a location, and back; nothing for a point no monitor's
// picture holds.
TPoint ToPoint(const Location& location);
std::optional<Location> FromPoint(const std::vector<MonitorView>& monitors, TPoint point);

}  // namespace PointerMap
