#pragma once

#include <chrono>

// How often the watch looks without being told. The program uses the
// defaults; a test that must see each report wake the loop by itself makes
// the looks rare.
struct XcbWatchTiming {
    // A full pass now and then, for drawing that no damage reports.
    std::chrono::milliseconds heartbeat{1000};
    // Without RECORD a warp is seen only by asking where the pointer is:
    // about once a frame.
    std::chrono::milliseconds pointerCheck{16};
    // While motion reports come closer together than this, passes are this
    // far apart: a 1000 Hz mouse wakes the loop for the next pass after
    // this, which reads the newest position.
    std::chrono::microseconds passSpacing{4000};
};
