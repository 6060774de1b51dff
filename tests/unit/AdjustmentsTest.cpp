/*
 * Pins down how single colour components are brightened, darkened and snapped, including inputs
 * far outside 0 to 255.
 */
#include <gtest/gtest.h>

#include <climits>

#include "colour/Adjustments.h"

namespace {

TEST(Adjustments, BrightenAndDarkenStepByEightAndClamp) {
    // Each step clamps only at the end it moves towards: Brighten leaves -100 at -92, Darken
    // leaves 1000 at 992. INT_MAX must still give 255, although INT_MAX + 8 overflows an int.
    const std::tuple<Component, Component, Component> cases[] = {
        // c, Brighten(c), Darken(c)
        {0, 8, 0},       {5, 13, 0},     {250, 255, 242}, {255, 255, 247},
        {-100, -92, 0},  {1000, 255, 992}, {INT_MAX, 255, INT_MAX - 8}, {INT_MIN, INT_MIN + 8, 0},
    };
    for (const auto& [c, brighter, darker] : cases) {
        EXPECT_EQ(Brighten(c), brighter) << c;
        EXPECT_EQ(Darken(c), darker) << c;
    }
}

TEST(Adjustments, ThirtyTwoStepsCrossTheWholeRange) {
    Component up = 0;
    Component down = 255;
    for (int i = 0; i < 31; ++i) {
        up = Brighten(up);
        down = Darken(down);
    }
    // 31 steps of 8 move 248, so only the next one is cut short: 256 to 255, and -1 to 0.
    EXPECT_EQ(up, 248);
    EXPECT_EQ(down, 7);
    EXPECT_EQ(Brighten(up), 255);
    EXPECT_EQ(Darken(down), 0);
}

TEST(Adjustments, SnapGoesToTheNearestWebLevel) {
    // Levels lie 51 apart, an odd gap, so no component is midway: 25 is 25 from 0 but 26 from 51.
    const std::pair<Component, Component> cases[] = {
        {INT_MIN, 0}, {-5, 0},    {0, 0},     {25, 0},    {26, 51},   {76, 51},  {77, 102},
        {127, 102},   {128, 153}, {178, 153}, {179, 204}, {229, 204}, {230, 255}, {1000, 255},
    };
    for (const auto& [c, level] : cases) {
        EXPECT_EQ(SnapToWebLevel(c), level) << c;
    }
    for (Component c = 0; c <= 255; ++c) {
        const Component level = SnapToWebLevel(c);
        ASSERT_EQ(SnapToWebLevel(level), level);          // idempotent
        ASSERT_LE(std::abs(level - c), 25) << c;          // nearest level is never further
    }
}

}  // namespace
