#pragma once

#include <chrono>

#include "screen/RestingPace.h"

// When the Windows sampler passes. GDI tells of no drawing, so the pixel
// under a still pointer is read on a timer, and each read is a read of the
// screen through the desktop compositor: while the pointer moved within the
// last second, 60 times a second; once it has rested that long, at
// RestingPace's gap, ten times a second, whatever is drawn under it (a video
// under a still pointer is not read at 60 Hz). Pointer motion brings a pass
// at once; passes are never closer than kMinimumGap.
class WakeTiming final {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    static constexpr Duration kActivePeriod{17};
    static constexpr Duration kRestingPeriod = RestingPace::kRestingGap;
    static constexpr Duration kMinimumGap{4};

    explicit WakeTiming(Clock::time_point now) : pace_(now) {}

    // What wakes the loop: a motion report, or the timer.
    void Motion() { motion_ = true; }
    void Tick() { tick_ = true; }

    // Whether a pass runs now; true only when something woke the loop and
    // the last pass is kMinimumGap ago. A wake that comes too early waits for
    // the next one (the active timer comes within a period). A tick that
    // comes within a period of a pass that motion brought makes none: motion
    // reports are bringing passes, and the timer only looks for what they
    // miss (drawing, and another program's SetCursorPos).
    bool TakePass(Clock::time_point now);

    // What the pass saw: the pointer elsewhere than at the pass before.
    void Moved(Clock::time_point now) { pace_.Moved(now); }

    // The timer's period from now on.
    Duration Period(Clock::time_point now) const {
        return pace_.Resting(now) ? kRestingPeriod : kActivePeriod;
    }

private:
    bool motion_ = true;  // the first pass comes at once
    bool tick_ = false;
    bool passed_ = false;
    bool motionPassed_ = false;
    Clock::time_point lastPass_{};
    Clock::time_point lastMotionPass_{};
    RestingPace pace_;
};
