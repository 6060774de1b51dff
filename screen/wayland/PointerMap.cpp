/*
 * Picks one pointer location out of the monitors' reports and packs it into a single point, whose
 * x also carries the monitor's index. FromPoint undoes ToPoint by division and remainder, then
 * checks the pixel against the picture's present size, so a point made before a picture shrank can
 * come back as nothing.
 */
#include "screen/wayland/PointerMap.h"

namespace PointerMap {

std::optional<Location> Pointer(const std::vector<MonitorView>& monitors) {
    std::optional<Location> pointer;
    std::uint64_t newest = 0;
    for (std::size_t i = 0; i < monitors.size() && i < kMonitorsAtMost; ++i) {
        const MonitorView& m = monitors[i];
        const bool inside = m.pointerInside && m.pointerX >= 0 && m.pointerY >= 0 &&
                            m.pointerX < m.width && m.pointerY < m.height;
        // Only a strictly higher serial replaces the choice, so of two equal ones the lower index
        // stays.
        if (inside && (!pointer || m.pointerSerial > newest)) {
            pointer = Location{i, m.pointerX, m.pointerY};
            newest = m.pointerSerial;
        }
    }
    return pointer;
}

TPoint ToPoint(const Location& location) {
    // Pixel (10, 20) of monitor 2 becomes x = 2 × 32768 + 10 = 65546, y = 20.
    return {
        static_cast<std::int32_t>(static_cast<std::int64_t>(location.monitor) * kBand + location.x),
        static_cast<std::int32_t>(location.y)};
}

std::optional<Location> FromPoint(const std::vector<MonitorView>& monitors, TPoint point) {
    // Division rounds toward zero, so x = -5 would otherwise pass as band 0.
    if (point.x < 0 || point.y < 0) {
        return std::nullopt;
    }
    const auto monitor = static_cast<std::size_t>(point.x / kBand);
    const std::int64_t x = point.x % kBand, y = point.y;
    if (monitor >= monitors.size() || monitor >= kMonitorsAtMost || x >= monitors[monitor].width ||
        y >= monitors[monitor].height) {
        return std::nullopt;
    }
    return Location{monitor, x, y};
}

}  // namespace PointerMap
