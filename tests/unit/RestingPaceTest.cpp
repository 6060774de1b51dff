#include <gtest/gtest.h>

#include "screen/RestingPace.h"

namespace {

using std::chrono::milliseconds;
const RestingPace::Clock::time_point t0{};

// Each row: the pointer last moved at `moved`, the last read was at `read`
// (or none), a change comes at `now`; it is read at `readAt`.
TEST(RestingPace, ReadsAtOnceWhileMovingAndTenTimesASecondOnceStill) {
    struct Case {
        int moved;
        int read;  // -1: no read yet
        int now;
        int readAt;
    };
    const Case cases[] = {
        {0, -1, 10, 10},           // the first change, before any read
        {0, 5, 10, 10},            // moving: at once, however close to the last read
        {0, 990, 999, 999},        // still for less than a second: as moving
        {0, 990, 1000, 1090},      // still for a second: 100 ms after the last read
        {0, 1050, 1060, 1150},     // a run of changes under a still pointer
        {0, 1050, 1150, 1150},     // exactly the gap after the last read
        {0, 1050, 5000, 5000},     // the first change after a quiet spell: at once
        {4100, 4950, 5000, 5000},  // moved again: at once
    };
    for (const Case& c : cases) {
        RestingPace pace(t0 + milliseconds(c.moved));
        if (c.read >= 0) {
            pace.Read(t0 + milliseconds(c.read));
        }
        EXPECT_EQ(pace.ReadAt(t0 + milliseconds(c.now)), t0 + milliseconds(c.readAt))
            << "moved " << c.moved << ", read " << c.read << ", change at " << c.now;
    }
}

TEST(RestingPace, AMoveEndsTheRestAtOnce) {
    RestingPace pace(t0);
    pace.Read(t0 + milliseconds(2000));
    EXPECT_TRUE(pace.Resting(t0 + milliseconds(2010)));
    EXPECT_EQ(pace.ReadAt(t0 + milliseconds(2010)), t0 + milliseconds(2100));
    pace.Moved(t0 + milliseconds(2020));
    EXPECT_FALSE(pace.Resting(t0 + milliseconds(2020)));
    EXPECT_EQ(pace.ReadAt(t0 + milliseconds(2020)), t0 + milliseconds(2020));
    EXPECT_TRUE(pace.Resting(t0 + milliseconds(3020)));
}

}  // namespace
