#include <gtest/gtest.h>

#include "screen/windows/WakeTiming.h"

namespace {

using std::chrono::milliseconds;
const WakeTiming::Clock::time_point t0{};

TEST(WakeTiming, PassesOnlyWhenWokenAndNeverCloserThanFourMilliseconds) {
    WakeTiming timing(t0);
    EXPECT_TRUE(timing.TakePass(t0));                      // the first pass comes at once
    EXPECT_FALSE(timing.TakePass(t0 + milliseconds(50)));  // nothing woke the loop

    timing.Motion();
    EXPECT_TRUE(timing.TakePass(t0 + milliseconds(60)));
    timing.Motion();
    EXPECT_FALSE(timing.TakePass(t0 + milliseconds(63)));  // 3 ms after the last pass
    EXPECT_TRUE(timing.TakePass(t0 + milliseconds(64)));   // the motion waited, not lost
    EXPECT_FALSE(timing.TakePass(t0 + milliseconds(66)));

    timing.Motion();
    EXPECT_FALSE(timing.TakePass(t0 + milliseconds(67)));
    timing.Tick();  // the next wake, here the timer, brings the motion's pass
    EXPECT_TRUE(timing.TakePass(t0 + milliseconds(81)));
}

TEST(WakeTiming, TimerIsFastForASecondAfterAChangeThenRests) {
    WakeTiming timing(t0);
    struct Case {
        int changedAt;
        int now;
        milliseconds period;
    };
    const Case cases[] = {
        {0, 0, WakeTiming::kActivePeriod},        {0, 999, WakeTiming::kActivePeriod},
        {0, 1000, WakeTiming::kRestingPeriod},    {5000, 5500, WakeTiming::kActivePeriod},
        {5000, 7000, WakeTiming::kRestingPeriod},
    };
    for (const Case& c : cases) {
        timing.Changed(t0 + milliseconds(c.changedAt));
        EXPECT_EQ(timing.Period(t0 + milliseconds(c.now)), c.period) << c.changedAt << " " << c.now;
    }
    // At most 60 timer passes a second while active, 4 while resting.
    EXPECT_GE(WakeTiming::kActivePeriod.count() * 60, 1000);
    EXPECT_EQ(WakeTiming::kRestingPeriod.count(), 250);
}

}  // namespace
