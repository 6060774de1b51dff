#include <gtest/gtest.h>

#include <vector>

#include "components/TApplication.h"
#include "components/win32/ControlPeer.h"
#include "components/win32/MonitorPlacement.h"
#include "editor/Unit1.h"

// Where the window goes among several monitors, as on Windows, where the
// primary monitor's top-left corner is the origin and a monitor left of or
// above it has negative coordinates. Wine under Xvfb shows one monitor only,
// so the placement is tried on tables of monitors, and the handler of a
// change of monitors on the one there is.

namespace {

// The primary monitor on the right; on its left a smaller one, set lower.
constexpr RECT kPrimary{0, 0, 1280, 1024};
constexpr RECT kLeft{-1024, 100, 0, 868};
constexpr SIZE kWindow{251, 125};

bool operator==(POINT a, POINT b) {
    return a.x == b.x && a.y == b.y;
}

TEST(MonitorPlacement, CentresOnAMonitorAtNegativeCoordinatesAsOnThePrimary) {
    EXPECT_TRUE(CentredOn(kPrimary, kWindow) == (POINT{514, 449}));
    EXPECT_TRUE(CentredOn(kLeft, kWindow) == (POINT{-1024 + 386, 100 + 321}));
    // Larger than the monitor: its top-left corner stays on it.
    EXPECT_TRUE(CentredOn(kLeft, {1100, 900}) == (POINT{-1024, 100}));
}

TEST(MonitorPlacement, KeepsAWindowOnAMonitorThatExists) {
    const std::vector<RECT> both{kPrimary, kLeft};
    struct Case {
        const char* what;
        RECT window;
        std::vector<RECT> monitors;
        RECT primary;
        POINT expected;
    };
    const Case cases[] = {
        {"on the left monitor", {-700, 300, -449, 425}, both, kPrimary, {-700, 300}},
        {"its grip just left of the seam", {-126, 300, 125, 425}, both, kPrimary, {-126, 300}},
        {"its grip just right of the seam", {-125, 300, 126, 425}, both, kPrimary, {-125, 300}},
        {"at the left monitor's far corner", {-1024, 100, -773, 225}, both, kPrimary, {-1024, 100}},
        {"in the gap below the smaller monitor",
         {-700, 900, -449, 1025},
         both,
         kPrimary,
         {514, 449}},
        {"its monitor removed", {-700, 300, -449, 425}, {kPrimary}, kPrimary, {514, 449}},
        {"its monitor made smaller",
         {1000, 900, 1251, 1025},
         {{0, 0, 800, 600}},
         {0, 0, 800, 600},
         {274, 237}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(KeptOnAMonitor(c.window, c.monitors, c.primary) == c.expected) << c.what;
    }
}

TEST(MonitorPlacement, ThePrimaryMonitorIsTheOneAtTheOrigin) {
    const RECT primary = PrimaryMonitorRect();
    EXPECT_EQ(primary.left, 0);
    EXPECT_EQ(primary.top, 0);
    const std::vector<RECT> monitors = MonitorRects();
    ASSERT_FALSE(monitors.empty());
    bool listed = false;
    for (const RECT& monitor : monitors) {
        listed = listed || EqualRect(&monitor, &primary);
    }
    EXPECT_TRUE(listed);
}

// The window left where no monitor is when the monitors change comes back
// onto the primary one, centred; where it is on one, it stays.
TEST(MonitorPlacement, AChangeOfMonitorsBringsTheWindowBack) {
    TApplication application;
    application.Initialize();
    application.CreateForm(Form1);
    HWND window = Win32Window(Form1);
    RECT centred;
    GetWindowRect(window, &centred);

    SetWindowPos(window, nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
    RECT kept;
    GetWindowRect(window, &kept);
    EXPECT_EQ(kept.left, 100);
    EXPECT_EQ(kept.top, 80);

    SetWindowPos(window, nullptr, -3000, -2000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(1280, 1024));
    RECT back;
    GetWindowRect(window, &back);
    EXPECT_EQ(back.left, centred.left);
    EXPECT_EQ(back.top, centred.top);
    application.Finalize();
}

// Maximised by another program or a shortcut's start state (ShowWindow), or
// asked to through the system menu's command: the window stays as it was.
TEST(NeverMaximised, TheWindowKeepsItsSizeAndPlace) {
    TApplication application;
    application.Initialize();
    application.CreateForm(Form1);
    HWND window = Win32Window(Form1);
    RECT before;
    GetWindowRect(window, &before);
    const auto unchanged = [&](const char* how) {
        MSG message;
        for (int i = 0; i < 50; ++i) {  // what the window manager sends back meanwhile
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            }
            Sleep(10);
        }
        RECT after;
        GetWindowRect(window, &after);
        EXPECT_FALSE(IsZoomed(window)) << how;
        EXPECT_TRUE(EqualRect(&before, &after)) << how;
    };
    SendMessageW(window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    unchanged("SC_MAXIMIZE");
    ShowWindow(window, SW_MAXIMIZE);
    unchanged("ShowWindow(SW_MAXIMIZE)");
    application.Finalize();
}

}  // namespace
