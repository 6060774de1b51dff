// The live swatch as painted on the screen, with the program's own loop
// running from the start.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KulvetWindow.h"
#include "XvfbServer.h"

namespace {

// The plain X11 session, and one where a WAYLAND_DISPLAY was left over (from
// a nested compositor, a desktop switched back to X11): the X server is not
// XWayland, so it is read through XCB still.
class LiveSwatch : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(LiveSwatch, FollowsThePointerFromTheStart) {
    XvfbServer server(640, 480, 24);
    KulvetWindow kulvet(server.Display(), GetParam());
    constexpr TColor kRed = 0x000000FF, kGreen = 0x0000FF00;
    kulvet.Client().CreateColouredWindow(20, 400, 50, 50, kRed);
    kulvet.Client().CreateColouredWindow(70, 400, 50, 50, kGreen);
    for (int round = 0; round < 2; ++round) {
        for (const auto& [x, colour] : {std::pair{40, kRed}, std::pair{90, kGreen}}) {
            kulvet.Client().MovePointer(x, 420);
            EXPECT_EQ(Eventually(colour, [&] { return kulvet.Pixel(17, 18); }), colour)
                << "round " << round << ", pointer at x " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, LiveSwatch,
                         testing::Values(std::vector<std::string>{},
                                         std::vector<std::string>{"WAYLAND_DISPLAY=wayland-0",
                                                                  "XDG_SESSION_TYPE="}),
                         [](const auto& info) {
                             return std::string(info.param.empty() ? "X11"
                                                                   : "WaylandDisplayLeftOver");
                         });

}  // namespace
