#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "tests/windows/PaintedWindow.h"

#include "screen/windows/GdiScreen.h"
#include "tests/windows/ScreenCalls.h"

// Reads through the screen functions' contract with the GDI reader
// installed, over windows this test paints itself.

namespace {

using namespace std::chrono_literals;

class GdiScreenTest : public ::testing::Test {
protected:
    void SetUp() override { InstallScreenBackend(std::make_unique<GdiScreen>()); }
    void TearDown() override { InstallScreenBackend(nullptr); }
};

TColor PixelThroughScreen(int x, int y) {
    return ReadScreenPixel(x, y);
}

// Waits until the window shows its colours on the screen.
void ExpectShown(int x, int y, TColor color) {
    EXPECT_TRUE(PumpUntil([&] { return PixelThroughScreen(x, y) == color; }, 3000ms))
        << std::hex << PixelThroughScreen(x, y) << " at " << std::dec << x << "," << y;
}

TEST_F(GdiScreenTest, ReadsTheExactPixelOnEitherSideOfAColourBoundary) {
    PaintedWindow window({100, 100, 300, 200}, kRed, kBlue);
    ExpectShown(window.boundary() - 1, 150, kRed);
    EXPECT_EQ(PixelThroughScreen(window.boundary(), 150), kBlue);
    EXPECT_EQ(PixelThroughScreen(100, 100), kRed);  // the window's corners
    EXPECT_EQ(PixelThroughScreen(299, 199), kBlue);
    EXPECT_EQ(OpenScreenHandles(), 0);
}

TEST_F(GdiScreenTest, OffEveryMonitorAReadFailsWithClrInvalid) {
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    for (const POINT p :
         {POINT{-1, 0}, POINT{0, -1}, POINT{width, 0}, POINT{0, height}, POINT{-100000, -100000}}) {
        EXPECT_EQ(PixelThroughScreen(p.x, p.y), CLR_INVALID) << p.x << "," << p.y;
    }
}

TEST_F(GdiScreenTest, ReadsThePointerWhereItWasPut) {
    ASSERT_TRUE(SetCursorPos(250, 150));
    int x = -1;
    int y = -1;
    EXPECT_TRUE(PumpUntil([&] { return ReadScreenPointer(x, y) && x == 250 && y == 150; }, 2000ms))
        << x << "," << y;
}

// The loop rests: no pass until something wakes it.
TEST_F(GdiScreenTest, PassesAtOnceAtStartThenOnlyWhenWoken) {
    EXPECT_TRUE(TakeScreenPass());
    EXPECT_FALSE(TakeScreenPass());
}

// A still pointer over a repainted window: the timer finds the change, within
// one resting period and one timer tick of the system, once the pointer has
// been still for a second.
TEST_F(GdiScreenTest, ARepaintUnderAStillPointerIsSeenOnTheRestingTimer) {
    PaintedWindow window({100, 100, 300, 200}, kGreen, kGreen);
    ASSERT_TRUE(SetCursorPos(150, 150));
    const auto passAndRead = [] {
        if (!TakeScreenPass()) {
            return CLR_INVALID;
        }
        int x, y;
        ReadScreenPointer(x, y);
        return PixelThroughScreen(x, y);
    };
    EXPECT_TRUE(PumpUntil([&] { return passAndRead() == kGreen; }, 3000ms));
    // A second and a half of stillness, passing whenever woken.
    PumpUntil(
        [&] {
            passAndRead();
            return false;
        },
        1500ms);

    window.Repaint(kYellow, kYellow);
    const auto repainted = std::chrono::steady_clock::now();
    ASSERT_TRUE(PumpUntil([&] { return passAndRead() == kYellow; }, 3000ms));
    const auto waited = std::chrono::steady_clock::now() - repainted;
    // 100 ms and the system's 15.6 ms tick, with room for a loaded machine.
    EXPECT_LT(waited, 250ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
}

// A still pointer over a video: the picture changes every frame, and is read
// ten times a second once the pointer has rested for a second, each read
// seeing the frame then shown; while the pointer moves, as often as it moves.
TEST_F(GdiScreenTest, AVideoUnderAStillPointerIsReadTenTimesASecond) {
    PaintedWindow window({100, 100, 300, 200}, kGreen, kGreen);
    ASSERT_TRUE(SetCursorPos(150, 150));
    ExpectShown(150, 150, kGreen);
    int passes = 0;
    TColor shown = kGreen;
    TColor unexpected = kGreen;
    const auto play = [&](std::chrono::milliseconds duration) {
        const auto start = std::chrono::steady_clock::now();
        auto nextFrame = start;
        passes = 0;
        PumpUntil(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                if (now >= nextFrame) {
                    shown = shown == kGreen ? kYellow : kGreen;
                    window.Repaint(shown, shown);
                    nextFrame += 16ms;
                }
                if (TakeScreenPass()) {
                    ++passes;
                    int x, y;
                    ReadScreenPointer(x, y);
                    const TColor read = PixelThroughScreen(x, y);
                    if (read != kGreen && read != kYellow) {
                        unexpected = read;
                    }
                }
                return false;
            },
            duration);
    };
    play(1200ms);  // the pointer rests from here on
    play(2000ms);
    EXPECT_EQ(unexpected, kGreen) << std::hex << unexpected;
    // 20 in 2 s; a read more or less where the timer's phase falls.
    EXPECT_LE(passes, 22);
    EXPECT_GE(passes, 15);
}

// Raw input wakes the loop at once on motion: right after a pass of the
// resting timer, long before its next one.
TEST_F(GdiScreenTest, PointerMotionBringsAPassAtOnce) {
    PaintedWindow window({100, 100, 300, 200}, kRed, kBlue);
    ASSERT_TRUE(SetCursorPos(150, 150));
    PumpUntil(
        [] {
            TakeScreenPass();
            return false;
        },
        1500ms);                                                      // resting from now on
    ASSERT_TRUE(PumpUntil([] { return TakeScreenPass(); }, 1000ms));  // the timer's pass

    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dx = 100;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(SendInput(1, &move, sizeof move), 1u);
    ASSERT_TRUE(PumpUntil([] { return TakeScreenPass(); }, 3000ms));
    const auto waited = std::chrono::steady_clock::now() - sent;
    EXPECT_LT(waited, 150ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
}

}  // namespace
