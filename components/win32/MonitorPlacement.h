#pragma once

#include <vector>

#include "components/win32/Win32.h"

// Where a top-level window of this outer size stands centred on a monitor:
// the free room split evenly, its top-left corner kept on the monitor when
// it is the larger. Monitors left of or above the primary one have negative
// coordinates (the primary one's top-left corner is the origin).
POINT CentredOn(const RECT& monitor, SIZE outer);

// Where a window must go once the monitors have changed (one removed,
// resized or moved): centred on the primary monitor when its title bar's
// middle is on none of them any more, else where it is.
POINT KeptOnAMonitor(const RECT& window, const std::vector<RECT>& monitors, const RECT& primary);

// The system's monitors now, and the primary one (the one at the origin).
std::vector<RECT> MonitorRects();
RECT PrimaryMonitorRect();
