/*
 * Computes window positions from monitor rectangles. CentredOn and KeptOnAMonitor work only on the
 * rectangles passed in; MonitorRects and PrimaryMonitorRect fetch such rectangles from the system.
 */
#include "components/win32/MonitorPlacement.h"

#include <algorithm>

// On a monitor from 0 to 1920 an outer width of 800 gives a left of 560; a width of 2000 gives
// -40, raised to 0.
POINT CentredOn(const RECT& monitor, SIZE outer) {
    return {monitor.left + std::max<LONG>(0, (monitor.right - monitor.left - outer.cx) / 2),
            monitor.top + std::max<LONG>(0, (monitor.bottom - monitor.top - outer.cy) / 2)};
}

POINT KeptOnAMonitor(const RECT& window, const std::vector<RECT>& monitors, const RECT& primary) {
    // The caption's middle, a few pixels down: what the user takes to move it.
    const POINT grip{(window.left + window.right) / 2, window.top + 8};
    for (const RECT& monitor : monitors) {
        // PtInRect leaves out the right and bottom edges, so a point on the border of two
        // adjoining monitors belongs to one of them.
        if (PtInRect(&monitor, grip)) {
            return {window.left, window.top};
        }
    }
    return CentredOn(primary, {window.right - window.left, window.bottom - window.top});
}

std::vector<RECT> MonitorRects() {
    std::vector<RECT> rects;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info)) {
                reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
            }
            // TRUE keeps the enumeration going, also past a monitor whose data could not be read.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&rects));
    return rects;
}

RECT PrimaryMonitorRect() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    return monitor.rcMonitor;
}
