// The live swatch as painted on the screen, with the program's own loop
// running from the start.

#include <gtest/gtest.h>

#include "KulvetWindow.h"
#include "XvfbServer.h"

namespace {

TEST(LiveSwatch, FollowsThePointerFromTheStart) {
    XvfbServer server(640, 480, 24);
    KulvetWindow kulvet(server.Display());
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

}  // namespace
