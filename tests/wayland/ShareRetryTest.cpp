/*
 * Checks the waits handed out by one retry object: they double from 500 ms, stop at 30 s where the
 * next doubling would give 32 s, and start over after a reset.
 */
#include "screen/wayland/ShareRetry.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

TEST(ShareRetry, WaitsDoubleFromHalfASecondToThirtySecondsThenStay) {
    ShareRetry retry;
    const milliseconds expected[] = {milliseconds(500),   milliseconds(1000),  milliseconds(2000),
                                     milliseconds(4000),  milliseconds(8000),  milliseconds(16000),
                                     milliseconds(30000), milliseconds(30000), milliseconds(30000)};
    for (const milliseconds wait : expected) {
        EXPECT_EQ(retry.NextDelay(), wait);
    }
    for (int i = 0; i < 1000; ++i) {
        retry.NextDelay();  // no overflow however long the desktop stays away
    }
    // Nine waits in the table and a thousand in the loop came before this one.
    EXPECT_EQ(retry.NextDelay(), milliseconds(30000));
    retry.Reset();
    EXPECT_EQ(retry.NextDelay(), milliseconds(500));
}

}  // namespace
