/*
 * Runs JudgeShareEnding over a table of endings, each pairing the flags of how a share ended with
 * the time of the last display change, if there was one. The function gets every time as an
 * argument, so the cases need neither waiting nor a real desktop.
 */
#include "screen/wayland/ShareEnding.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How a share ended, and when the displays last changed against that end:
// the user's stop only where the desktop closed the session by itself, with
// the displays left alone; any end beside a display change is the layout's.
TEST(ShareEnding, OnlyAStillDesktopClosingTheSessionIsTheUsersStop) {
    // One end time serves every case, so the offsets are exact and the edges of the time window
    // can be tested to the millisecond.
    const Clock::time_point end = Clock::now();
    const std::optional<Clock::time_point> never;
    // A display change up to 2 s before or after the end gives Displaced, whatever the flags:
    // exactly 2 s still counts, 2001 ms before does not. Outside that window, or with no change at
    // all, the flags decide. Stopped needs the first flag set and the second and third clear; the
    // fourth makes no difference to it. The remaining combinations listed give Lost.
    const struct {
        ShareEnding ending;
        std::optional<Clock::time_point> displayChange;
        ShareEndKind kind;
        const char* what;
    } cases[] = {
        {{true, false, false, false, ""}, never, ShareEndKind::Stopped, "the indicator"},
        {{true, false, false, true, ""},
         never,
         ShareEndKind::Stopped,
         "the indicator, streams ending with it"},
        {{true, false, false, true, ""}, end - 300ms, ShareEndKind::Displaced, "moved just before"},
        {{true, false, false, false, ""}, end + 800ms, ShareEndKind::Displaced, "heard just after"},
        {{true, false, false, false, ""}, end - 2s, ShareEndKind::Displaced, "at the edge before"},
        {{true, false, false, false, ""}, end + 2s, ShareEndKind::Displaced, "at the edge after"},
        {{true, true, false, true, ""},
         end,
         ShareEndKind::Displaced,
         "PipeWire's error for the node the desktop dropped"},
        {{false, false, false, true, ""},
         end,
         ShareEndKind::Displaced,
         "the last output's stream ended as it went"},
        {{true, false, false, true, ""},
         end - 2001ms,
         ShareEndKind::Stopped,
         "a change long before"},
        {{true, false, false, false, ""}, end - 10min, ShareEndKind::Stopped, "long ago"},
        {{true, false, false, false, ""}, end + 3s, ShareEndKind::Stopped, "well after"},
        {{false, true, false, true, ""}, never, ShareEndKind::Lost, "PipeWire gone"},
        {{true, true, false, true, ""}, never, ShareEndKind::Lost, "PipeWire gone, then closed"},
        {{true, false, true, false, ""}, never, ShareEndKind::Lost, "the portal gone"},
        {{true, false, true, false, ""},
         end - 5s,
         ShareEndKind::Lost,
         "the portal gone, a change long before"},
        {{false, false, false, true, ""}, never, ShareEndKind::Lost, "streams ended, no close"},
    };
    for (const auto& c : cases) {
        // The case's description is printed on failure, since the loop gives every case the same
        // source line.
        EXPECT_EQ(JudgeShareEnding(c.ending, end, c.displayChange), c.kind) << c.what;
    }
}

}  // namespace
