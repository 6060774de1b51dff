// The live colour through display changes on a headless GNOME session:
// monitors rearranged and rescaled through mutter's DisplayConfig (as the
// display settings do it), and a monitor plugged in and out at run time.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GnomeSession.h"

namespace {

class DisplayChanges : public KulvetOnGnome {
protected:
    static constexpr TColor kRed = 0x001430C8;   // #C83014
    static constexpr TColor kBlue = 0x00C86414;  // #1464C8

    // A monitor of the session (Meta-0 640x480, Meta-1 1600x1200) where a layout puts it.
    struct Placed {
        int index;
        int x, y;
        int scale;
        const char* mode;
        int Width() const { return std::atoi(mode) / scale; }
    };

    static std::string DisplayConfig(const std::string& method) {
        return "gdbus call --session --dest org.gnome.Mutter.DisplayConfig --object-path "
               "/org/gnome/Mutter/DisplayConfig --method org.gnome.Mutter.DisplayConfig." +
               method;
    }
    std::string CurrentState() { return Run(DisplayConfig("GetCurrentState")); }

    // The layout applied as the display settings apply one (logical layout
    // mode), and the test's pointer given the monitors where they are now.
    void Apply(const std::vector<Placed>& layout) {
        std::string config;
        for (const Placed& m : layout) {
            config += config.empty() ? "" : ", ";
            config += "(" + std::to_string(m.x) + ", " + std::to_string(m.y) + ", " +
                      std::to_string(m.scale) + ".0, uint32 0, " +
                      (m.index == 0 ? "true" : "false") + ", [('Meta-" + std::to_string(m.index) +
                      "', '" + m.mode + "@60.000', @a{sv} {})])";
        }
        input.reset();
        const std::string serial =
            Run(DisplayConfig("GetCurrentState") + " | sed -n 's/^(uint32 \\([0-9]*\\),.*/\\1/p'");
        const std::string applied =
            Run(DisplayConfig("ApplyMonitorsConfig") + " " + serial.substr(0, serial.find('\n')) +
                " 1 \"[" + config + "]\" \"{'layout-mode': <uint32 1>}\" 2>&1");
        ASSERT_EQ(applied, "()\n") << config;
        std::vector<MutterInput::Monitor> monitors;
        for (const Placed& m : layout) {
            monitors.push_back(
                {QStringLiteral("Meta-%1").arg(m.index), m.x, m.y, static_cast<double>(m.scale)});
        }
        std::sort(monitors.begin(), monitors.end(),
                  [](const auto& a, const auto& b) { return a.x < b.x; });
        input = std::make_unique<MutterInput>(monitors);
    }
};

constexpr const char* kLost =
    "kulvet: the live colour is unavailable: the displays changed and the desktop ended the "
    "share; Kulvet shares the screen again when it can.\n";
constexpr const char* kBack = "kulvet: the live colour is back.\n";

// Run in a session of its own: Meta-0 at scale 1 and Meta-1 at scale 2 in
// logical layout. Each layout moves the bands onto the monitors where they
// now are (in Xwayland's pixels of that layout); on each monitor the last
// pixel of one colour and the first whole pixel of the other the pointer
// reaches (where mutter 43 draws the X band scaled up at scale 2, it blends
// the two device pixels at the boundary). Read through captures, not
// Kulvet's window: where Xwayland's scale follows the highest monitor scale
// (mutter 50), mutter resizes every X window when that changes,
// and this session has no settings daemon to tell Qt the new DPI.
TEST_F(DisplayChanges, RearrangedAndRescaledBothMonitorsReadAgainWithoutADialog) {
    ASSERT_EQ(Env("KULVET_LAYOUT"), "logical");
    ASSERT_EQ(Env("KULVET_MONITOR"), "640x480 1600x1200");
    ASSERT_EQ(Env("KULVET_SCALES"), "1 2");
    const std::string bothMonitors =
        "[(uint32 0, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x00'>), "
        "(uint32 1, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x01'>)]";
    ASSERT_TRUE(GrantAndKeepToken("5d7e9f01-2b3c-4d5e-8f6a-7b8c9d0e1f2a", bothMonitors));
    const xcb_window_t bands[] = {PaintBand(40, 40, 60, kRed, kBlue),
                                  PaintBand(680, 40, 60, kBlue, kRed)};
    const char* const leftOf[] = {"#C83014", "#1464C8"};
    const char* const rightOf[] = {"#1464C8", "#C83014"};

    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-display-changes.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    const std::vector<std::vector<Placed>> layouts = {
        {{0, 0, 0, 1, "640x480"}, {1, 640, 0, 2, "1600x1200"}},    // as the session starts
        {{1, 0, 0, 2, "1600x1200"}, {0, 800, 0, 1, "640x480"}},    // rearranged
        {{0, 0, 0, 1, "640x480"}, {1, 640, 0, 2, "1600x1200"}},    // and back
        {{0, 0, 0, 1, "640x480"}, {1, 640, 0, 1, "1600x1200"}},    // Meta-1 at scale 1
        {{0, 0, 120, 1, "640x480"}, {1, 640, 0, 1, "1600x1200"}},  // Meta-0 lower down
    };
    for (std::size_t step = 0; step < layouts.size(); ++step) {
        SCOPED_TRACE("layout " + std::to_string(step));
        const auto changed = std::chrono::steady_clock::now();
        if (step > 0) {
            Apply(layouts[step]);
        }
        int desktopWidth = 0;
        for (const Placed& m : layouts[step]) {
            desktopWidth = std::max(desktopWidth, m.x + m.Width());
        }
        xScale = XwaylandScale(desktopWidth);
        for (const Placed& m : layouts[step]) {
            PlaceBand(bands[m.index], m.x + 40, m.y + 40, 60);
        }
        for (const Placed& m : layouts[step]) {
            const int boundary = m.x + 100;  // in desktop units
            const struct {
                int x;
                const char* code;
            } points[] = {{boundary - 1, leftOf[m.index]},
                          {m.scale == 1 ? boundary : boundary + 1, rightOf[m.index]}};
            for (const auto& p : points) {
                MoveTo(p.x, m.y + 70);
                EXPECT_EQ(CaptureAndCopy(p.code), p.code)
                    << "Meta-" << m.index << " at " << p.x << "," << m.y + 70;
            }
        }
        std::printf(
            "layout %zu: both monitors read exactly %.1f s after the change\n", step,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - changed).count());
        // Lost and back, and nothing else: a dialog would have held the share back.
        std::string expected;
        for (std::size_t i = 0; i < step; ++i) {
            expected += std::string(kLost) + kBack;
        }
        EXPECT_EQ(WaitForLines(kulvet, static_cast<long>(2 * step), 5), expected);
    }
    EXPECT_EQ(NewestTokenSet(),
              "MetaVendor:MetaVirtualMonitor:0x00 + MetaVendor:MetaVirtualMonitor:0x01");
    keysThroughXTest = true;
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
}

// The test program itself, run again as a process that keeps a virtual
// monitor plugged in until it is ended.
class PluggedMonitor final {
public:
    explicit PluggedMonitor(const char* size) {
        pid_ = fork();
        if (pid_ == 0) {
            execl("/proc/self/exe", "plug", "--plug-virtual-monitor", size,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PluggedMonitor() { Unplug(); }
    PluggedMonitor(const PluggedMonitor&) = delete;
    PluggedMonitor& operator=(const PluggedMonitor&) = delete;
    void Unplug() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

// A monitor never shared before joins: the desktop's dialog asks once while
// the first monitor goes on reading; cancelled, sharing ends until the
// monitors change. Unplugged again, the first monitor's own share is back
// from its token, without a dialog.
TEST_F(DisplayChanges, APluggedMonitorAsksOnceAndItsUnplugBringsTheShareBack) {
    ASSERT_TRUE(GrantAndKeepToken("0f6c2b9e-8a41-4d7f-b3e5-6a9d1c0e2f47"));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-plugged.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    MoveTo(kBoundaryX + 50, kBandY + 10);
    ASSERT_EQ(LiveSwatchBecomes(kRight, 5), kRight);

    PluggedMonitor plugged("320x240");
    bool pluggedIn = false;
    for (int i = 0; i < 200 && !pluggedIn; ++i) {
        std::this_thread::sleep_for(50ms);
        pluggedIn = CurrentState().find("'Meta-1'") != std::string::npos;
    }
    ASSERT_TRUE(pluggedIn) << "no monitor was plugged in";
    std::this_thread::sleep_for(1s);  // the dialog is up by now
    EXPECT_EQ(LiveSwatch(), kRight) << "the first monitor reads while the dialog asks";
    EXPECT_EQ(kulvet.ErrorOutput(), "");

    std::string errors;
    for (int i = 0; i < 40 && errors.find("cancelled") == std::string::npos; ++i) {
        Press({kEscape});
        std::this_thread::sleep_for(250ms);
        errors = kulvet.ErrorOutput();
    }
    const std::string cancelled =
        "kulvet: the live colour is unavailable: the screen share was cancelled; Kulvet asks "
        "again when the monitors change.\n";
    ASSERT_EQ(errors, cancelled);
    EXPECT_EQ(LiveSwatchBecomes(clBlack, 2), clBlack);
    std::this_thread::sleep_for(1500ms);  // time enough for a second dialog, were one asked for
    Press({kEscape});
    EXPECT_EQ(kulvet.ErrorOutput(), cancelled);
    EXPECT_EQ(LiveSwatch(), clBlack);

    plugged.Unplug();
    EXPECT_EQ(LiveSwatchBecomes(kRight, 5), kRight);
    EXPECT_EQ(WaitForLines(kulvet, 2, 5), cancelled + kBack);
    EXPECT_EQ(NewestTokenSet(), "MetaVendor:MetaVirtualMonitor:0x00");
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
}

}  // namespace
