/*
 * Checks the screen reader against real Xvfb servers of several depths and visual classes. A test
 * client paints the root or a window in a known colour, and the reader, on a connection of its
 * own, must return that colour or CLR_INVALID where none can be read. The failure tests also take
 * the server away or fill it up and expect the reader to go on answering. The last test covers the
 * device context functions, which reach the reader through the global backend, so it installs one
 * and removes it at the end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "XTestClient.h"
#include "XvfbServer.h"
#include "screen/Screen.h"
#include "screen/x11/XcbScreen.h"

namespace {

class ScreenRead : public testing::TestWithParam<int> {};

TEST_P(ScreenRead, PrimariesReadExactlyAndThePointerIsFound) {
    const int depth = GetParam();
    XvfbServer server(320, 240, depth);
    XTestClient client(server.Display());
    XcbScreen screen(server.Display());

    std::vector<TColor> colours = {0x000000FF, 0x0000FF00, 0x00FF0000, clWhite, clBlack};
    // Channels that are full or empty survive any depth, but others do not: five bits keep 0x33
    // (51) as 6, which widens back to 48 or 49. Such colours are therefore tried at depth 24 only.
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
    // The window covers 100 to 119, so 99 is the last root pixel to its left.
    EXPECT_EQ(screen.ReadPixel(99, 110), TColor{0x00FF0000});
}

INSTANTIATE_TEST_SUITE_P(Depths, ScreenRead, testing::Values(30, 24, 16, 15));

// 8-bit colours reach a 10-bit root widened either by shifting (white is
// 1020) or by repeating their top bits (white is 1023); both read back exact.
TEST(ScreenReadTenBits, EitherWideningReadsTheColourBack) {
    XvfbServer server(320, 240, 30);
    XTestClient client(server.Display());
    XcbScreen screen(server.Display());
    const auto shifted = [](unsigned v) { return v << 2; };
    // For 254 shifting gives 1016 and repeating 1019; both drop back to 254 when the two low bits
    // are removed.
    const auto repeated = [](unsigned v) { return (v << 2) | (v >> 6); };
    for (const TColor colour : {clWhite, TColor{0x00BADCFE}, TColor{0x00030201}, clBlack}) {
        for (const auto& widen : {std::function<unsigned(unsigned)>(shifted),
                                  std::function<unsigned(unsigned)>(repeated)}) {
            // Xvfb's 30-bit visual: red, green, blue in bits 29-20, 19-10, 9-0.
            client.SetRootPixel(widen(RedOf(colour)) << 20 | widen(GreenOf(colour)) << 10 |
                                widen(BlueOf(colour)));
            EXPECT_EQ(screen.ReadPixel(10, 20), colour) << std::hex << colour;
        }
    }
}

// A root whose pixels are colormap indexes cannot be read from the pixel
// alone: DirectColor (which looks like true colour) and PseudoColor both
// read the failure value, while the pointer is still found.
TEST(ScreenReadFailures, ColormapRootsReadTheFailureValue) {
    for (const auto& [depth, visualClass] :
         std::vector<std::pair<int, const char*>>{{24, "5"}, {8, "3"}}) {
        // The -cc option sets the class of the root's visual: 5 is DirectColor, 3 is PseudoColor.
        XvfbServer server(320, 240, depth, {"-cc", visualClass});
        XTestClient client(server.Display());
        XcbScreen screen(server.Display());
        if (depth == 24) {
            client.SetRootColour(clWhite);
        }
        EXPECT_EQ(screen.ReadPixel(10, 20), CLR_INVALID) << "visual class " << visualClass;
        client.MovePointer(50, 60);
        TPoint point;
        EXPECT_TRUE(screen.ReadCursorPos(point)) << "visual class " << visualClass;
        EXPECT_EQ(point.x, 50);
    }
}

TEST(ScreenReadFailures, PointsOffTheScreenGiveTheFailureValue) {
    XvfbServer server(320, 240, 24);
    XcbScreen screen(server.Display());
    // 320 and 240 are the first column and row outside. The large values do not fit the 16-bit
    // coordinates of the X protocol: 1 << 30 cut to 16 bits would be 0, a point on the screen, so
    // the range has to be checked before narrowing.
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
    // The reader has already worked on this server, so the loop below meets a broken connection
    // rather than one that never opened.
    server->Stop();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(screen.ReadPixel(0, 0), CLR_INVALID);
        EXPECT_FALSE(screen.ReadCursorPos(point));
    }
}

// With every client slot of the server taken, the reader keeps answering the
// failure value, says the server's refusal once (libxcb prints it on each
// refused attempt), and reads again once a slot is free.
TEST(ScreenReadFailures, AFullServerIsAskedAgainLaterAndQuietly) {
    XvfbServer server(320, 240, 24, {"-maxclients", "64"});
    XTestClient client(server.Display());
    client.SetRootColour(0x00FF0000);
    // Made before the slots fill up but not yet read from; the reads below expect it to hold no
    // connection at that point.
    XcbScreen screen(server.Display());
    std::vector<std::unique_ptr<XTestClient>> slots;
    try {
        // Ends only when a new client is refused and its constructor throws.
        for (;;) {
            slots.push_back(std::make_unique<XTestClient>(server.Display()));
        }
    } catch (const std::runtime_error&) {
        // every slot is taken
    }

    const std::string errorFile = testing::TempDir() + "screen-errors-" + std::to_string(getpid());
    std::fflush(stderr);
    // libxcb writes to the process's standard error, so the descriptor itself is redirected to a
    // file and a copy kept to restore it.
    const int savedError = dup(STDERR_FILENO);
    std::FILE* capture = std::fopen(errorFile.c_str(), "w");
    ASSERT_NE(capture, nullptr);
    dup2(fileno(capture), STDERR_FILENO);
    // Reading every 200 microseconds for 2.5 seconds makes up to 12500 reads, so a reader that
    // tried to connect on each one would fill the file with refusals.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
    int reads = 0;
    while (std::chrono::steady_clock::now() < until) {
        EXPECT_EQ(screen.ReadPixel(1, 1), CLR_INVALID);
        ++reads;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Standard error is restored before the file is read, so later messages go to their usual
    // place.
    dup2(savedError, STDERR_FILENO);
    close(savedError);
    std::fclose(capture);
    std::ifstream file(errorFile);
    std::ostringstream errors;
    errors << file.rdbuf();
    std::remove(errorFile.c_str());
    std::size_t refusals = 0;
    for (std::size_t at = errors.str().find("Maximum number of clients"); at != std::string::npos;
         at = errors.str().find("Maximum number of clients", at + 1)) {
        ++refusals;
    }
    // No message at all is accepted as well; only a repeated one fails.
    EXPECT_LE(refusals, 1u) << "over " << reads << " reads";

    slots.clear();
    TColor colour = CLR_INVALID;
    // The server needs a moment to notice the closed clients and the reader does not retry on
    // every read, so it gets 60 tries 50 ms apart, about three seconds.
    for (int i = 0; i < 60 && colour == CLR_INVALID; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        colour = screen.ReadPixel(1, 1);
    }
    EXPECT_EQ(colour, TColor{0x00FF0000});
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
    // A second release is refused with 0 and must not push the count of open handles below zero.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    {
        // The scoped handle is released at the end of the block, which the count after it
        // confirms.
        ScreenDeviceContext scoped;
        EXPECT_EQ(GetPixel(scoped.get(), 1, 1), TColor{0x00FF0000});
    }
    EXPECT_EQ(OpenScreenDCCount(), 0);
    // The backend is global and would outlast this test's server.
    SetScreenBackend(nullptr);
}

}  // namespace
