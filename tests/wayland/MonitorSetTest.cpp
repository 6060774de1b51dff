/*
 * Checks that a monitor set ignores the order and repetition of its names, and that containment
 * and intersection compare the names themselves.
 */
#include "screen/wayland/MonitorSet.h"

#include <gtest/gtest.h>

namespace {

TEST(MonitorSet, NamesTheSameMonitorsAlikeInAnyOrder) {
    const MonitorSet docked({"Dell:U2720Q:ABC", "BOE:0x0a1c:0x00"});
    EXPECT_EQ(docked, MonitorSet({"BOE:0x0a1c:0x00", "Dell:U2720Q:ABC", "BOE:0x0a1c:0x00"}));
    // The names come out sorted, BOE before Dell, although Dell was given first.
    EXPECT_EQ(docked.Key(), "BOE:0x0a1c:0x00 + Dell:U2720Q:ABC");
    EXPECT_NE(docked.Key(), MonitorSet({"BOE:0x0a1c:0x00"}).Key());
    // One line of the token file, whatever a monitor's name holds.
    EXPECT_EQ(MonitorSet({"a\tb\nc"}).Key(), "a?b?c");
}

TEST(MonitorSet, HoldsWhatItsMonitorsCover) {
    const MonitorSet both({"0x0", "640x0"});
    const MonitorSet left({"0x0"});
    EXPECT_TRUE(both.Holds(left));
    EXPECT_TRUE(both.Holds(both));
    EXPECT_TRUE(both.Holds(MonitorSet()));
    EXPECT_FALSE(left.Holds(both));
    // Both sets have one member, so comparing sizes alone would wrongly pass here.
    EXPECT_FALSE(left.Holds(MonitorSet({"640x0"})));
    // 0x0 and 1280x0 each appear on one side only, so both drop out.
    EXPECT_EQ(both.Common(MonitorSet({"640x0", "1280x0"})), MonitorSet({"640x0"}));
}

}  // namespace
