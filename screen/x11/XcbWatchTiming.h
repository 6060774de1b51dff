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
    // Motion reports closer together than this are fast motion (a 1000 Hz
    // mouse), and its passes are never closer than this.
    std::chrono::microseconds passSpacing{4000};
    // While fast motion goes on, a pass once a frame of a 60 Hz screen...
    std::chrono::milliseconds motionFrame{16};
    // ...and once it stops, one at once: it has stopped when no report came
    // for this long (the X server's input idle time, where it tells it).
    std::chrono::milliseconds motionPause{2};
};
