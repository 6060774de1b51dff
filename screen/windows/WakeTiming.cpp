#include "screen/windows/WakeTiming.h"

bool WakeTiming::TakePass(Clock::time_point now) {
    if (!motion_ && !tick_) {
        return false;
    }
    if (passed_ && now - lastPass_ < kMinimumGap) {
        return false;  // waits for the next wake
    }
    // Timer messages come late by up to a tick of the system's timer, and
    // the period's start is not the motion pass's: a little slack.
    constexpr Duration kTickSlack{2};
    if (!motion_ && motionPassed_ && now - lastMotionPass_ < Period(now) - kTickSlack) {
        tick_ = false;
        return false;
    }
    if (motion_) {
        motionPassed_ = true;
        lastMotionPass_ = now;
    }
    motion_ = tick_ = false;
    passed_ = true;
    lastPass_ = now;
    return true;
}
