#include <gtest/gtest.h>

#include "XTestClient.h"
#include "XvfbServer.h"
#include "screen/Screen.h"
#include "screen/XcbScreen.h"

namespace {

class ScreenRead : public testing::TestWithParam<int> {};

TEST_P(ScreenRead, PrimariesReadExactlyAndThePointerIsFound) {
    const int depth = GetParam();
    XvfbServer server(320, 240, depth);
    XTestClient client(server.Display());
    XcbScreen screen(server.Display());

    std::vector<TColor> colours = {0x000000FF, 0x0000FF00, 0x00FF0000, clWhite, clBlack};
    if (depth == 24) {
        colours.push_back(0x00336699);
        colours.push_back(0x00010203);
    }
    for (const TColor colour : colours) {
        client.SetRootColour(colour);
        EXPECT_EQ(screen.ReadPixel(10, 20), colour) << std::hex << colour << " at depth " << depth;
    }

    client.MovePointer(123, 45);
    TPoint point;
    ASSERT_TRUE(screen.ReadCursorPos(point));
    EXPECT_EQ(point.x, 123);
    EXPECT_EQ(point.y, 45);

    client.SetRootColour(0x00FF0000);
    client.CreateColouredWindow(100, 100, 20, 20, 0x000000FF);
    EXPECT_EQ(screen.ReadPixel(110, 110), TColor{0x000000FF});
    EXPECT_EQ(screen.ReadPixel(99, 110), TColor{0x00FF0000});
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenRead, testing::Values(24, 16));

TEST(ScreenReadFailures, PointsOffTheScreenGiveTheFailureValue) {
    XvfbServer server(320, 240, 24);
    XcbScreen screen(server.Display());
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{
             {-1, -1}, {320, 0}, {0, 240}, {-100000, 5}, {100000, 5}, {5, 1 << 30}}) {
        EXPECT_EQ(screen.ReadPixel(x, y), CLR_INVALID) << x << "," << y;
    }
    EXPECT_NE(screen.ReadPixel(0, 0), CLR_INVALID);  // the connection survived the errors
}

TEST(ScreenReadFailures, NoServerOrALostOneFailsQuietlyAndKeepsTrying) {
    XcbScreen nowhere(":4999");
    TPoint point;
    EXPECT_FALSE(nowhere.ReadCursorPos(point));
    EXPECT_EQ(nowhere.ReadPixel(0, 0), CLR_INVALID);

    auto server = std::make_unique<XvfbServer>(320, 240, 24);
    XcbScreen screen(server->Display());
    EXPECT_TRUE(screen.ReadCursorPos(point));
    server->Stop();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(screen.ReadPixel(0, 0), CLR_INVALID);
        EXPECT_FALSE(screen.ReadCursorPos(point));
    }
}

TEST(ScreenHandles, EveryHandleIsReleasedAndOnlyOpenOnesRead) {
    XvfbServer server(320, 240, 24);
    XTestClient client(server.Display());
    client.SetRootColour(0x00FF0000);
    SetScreenBackend(std::make_unique<XcbScreen>(server.Display()));

    int dummyWindow = 0;
    EXPECT_EQ(GetDC(&dummyWindow), nullptr);  // only the whole screen
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(OpenScreenDCCount(), 1);
    EXPECT_EQ(GetPixel(dc, 1, 1), TColor{0x00FF0000});
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    EXPECT_EQ(OpenScreenDCCount(), 0);
    EXPECT_EQ(GetPixel(dc, 1, 1), CLR_INVALID);  // a released handle reads nothing
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    {
        ScreenDeviceContext scoped;
        EXPECT_EQ(GetPixel(scoped.get(), 1, 1), TColor{0x00FF0000});
    }
    EXPECT_EQ(OpenScreenDCCount(), 0);
    SetScreenBackend(nullptr);
}

}  // namespace
