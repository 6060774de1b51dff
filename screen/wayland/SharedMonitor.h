#pragma once

#include <cstdint>

// A monitor of a screen share, as the ScreenCast portal describes it: the
// PipeWire node of its stream and, when the portal sends them, where it sits
// on the desktop and its size, in the desktop's layout units.
struct SharedMonitor {
    std::uint32_t node = 0;
    bool hasPosition = false;
    std::int64_t x = 0, y = 0;
    bool hasSize = false;
    std::int64_t width = 0, height = 0;
};
