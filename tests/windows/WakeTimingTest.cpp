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

// While motion brings passes, the timer's ticks between them make none; on
// their own, ticks pass at every period, however late the system's timer is.
TEST(WakeTiming, TicksPassOnlyWhereMotionBroughtNoPass) {
    WakeTiming timing(t0);
    EXPECT_TRUE(timing.TakePass(t0));
    timing.Tick();
    EXPECT_FALSE(timing.TakePass(t0 + milliseconds(8)));  // 8 ms after the motion pass
    timing.Motion();
    EXPECT_TRUE(timing.TakePass(t0 + milliseconds(10)));
    timing.Tick();
    EXPECT_FALSE(timing.TakePass(t0 + milliseconds(23)));
    timing.Tick();
    EXPECT_TRUE(timing.TakePass(t0 + milliseconds(42)));  // motion stopped: the timer reads
    for (const int at : {58, 90, 105}) {                  // ticks 16, 32 and 15 ms apart
        timing.Tick();
        EXPECT_TRUE(timing.TakePass(t0 + milliseconds(at))) << at;
    }
}

// Each row: the pointer last moved at `moved` (or never since the start, at
// 0); the timer's period at `now`.
TEST(WakeTiming, TimerIsFastForASecondAfterTheLastMoveThenTenTimesASecond) {
    struct Case {
        int moved;
        int now;
        milliseconds period;
    };
    const Case cases[] = {
        {0, 0, WakeTiming::kActivePeriod},        {0, 999, WakeTiming::kActivePeriod},
        {0, 1000, WakeTiming::kRestingPeriod},    {5000, 5500, WakeTiming::kActivePeriod},
        {5000, 7000, WakeTiming::kRestingPeriod},
    };
    for (const Case& c : cases) {
        WakeTiming timing(t0);
        timing.Moved(t0 + milliseconds(c.moved));
        EXPECT_EQ(timing.Period(t0 + milliseconds(c.now)), c.period) << c.moved << " " << c.now;
    }
    EXPECT_GE(WakeTiming::kActivePeriod.count() * 60, 1000);  // at most 60 a second while active
    EXPECT_EQ(WakeTiming::kRestingPeriod.count(), 100);
}

}  // namespace
