#pragma once

#include <chrono>

// When the Windows sampler passes. GDI tells of no drawing, so the pixel
// under a still pointer is read on a timer: fast while the pointer or the
// pixel changed within the last second, slowly after that. Pointer motion
// brings a pass at once; passes are never closer than kMinimumGap.
class WakeTiming final {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    // At most 60 timer passes a second, and 4 once everything is still.
    static constexpr Duration kActivePeriod{17};
    static constexpr Duration kRestingPeriod{250};
    static constexpr Duration kActiveSpan{1000};
    static constexpr Duration kMinimumGap{4};

    explicit WakeTiming(Clock::time_point now) : lastChange_(now) {}

    // What wakes the loop: a motion report, or the timer.
    void Motion() { due_ = true; }
    void Tick() { due_ = true; }

    // Whether a pass runs now; true only when something woke the loop and
    // the last pass is kMinimumGap ago. A wake that comes too early waits for
    // the next one (the active timer comes within a period).
    bool TakePass(Clock::time_point now);

    // What the pass saw: the pointer or the pixel differs from the pass before.
    void Changed(Clock::time_point now) { lastChange_ = now; }

    // The timer's period from now on.
    Duration Period(Clock::time_point now) const {
        return now - lastChange_ < kActiveSpan ? kActivePeriod : kRestingPeriod;
    }

private:
    bool due_ = true;  // the first pass comes at once
    bool passed_ = false;
    Clock::time_point lastPass_{};
    Clock::time_point lastChange_;
};
