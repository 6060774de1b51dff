#pragma once

#include <chrono>

// How often a reader whose every read makes the compositor work (a frame
// copied, a GPU read-back) reads changes under a still pointer. While the
// pointer moves, and for kStillAfter after it last moved, each change is read
// at once. Once it has been still that long, changes are read at most once
// every kRestingGap: the first change after a quiet spell at once, a run of
// changes (a video, an animation) ten times a second. Nobody reads a readout
// at 60 Hz while the pointer rests; the compositor would pay for each frame.
class RestingPace final {
public:
    using Clock = std::chrono::steady_clock;
    using Duration = std::chrono::milliseconds;

    static constexpr Duration kStillAfter{1000};
    static constexpr Duration kRestingGap{100};

    // The pointer is taken as having just moved when the reader starts.
    explicit RestingPace(Clock::time_point now) : lastMove_(now) {}

    void Moved(Clock::time_point now) { lastMove_ = now; }
    void Read(Clock::time_point now) {
        lastRead_ = now;
        read_ = true;
    }

    bool Resting(Clock::time_point now) const { return now - lastMove_ >= kStillAfter; }

    // When a change seen at `now` is to be read: `now` itself, or later while
    // resting if the last read was less than kRestingGap ago.
    Clock::time_point ReadAt(Clock::time_point now) const;

private:
    Clock::time_point lastMove_;
    Clock::time_point lastRead_{};
    bool read_ = false;
};
