// PipeWire and WirePlumber restarted ten times under a running Kulvet on a
// headless GNOME session (run by bench/wayland inside the session), as
// a service manager does it: both killed, PipeWire started again at once, and
// WirePlumber once PipeWire answers. For each restart it prints the time from
// PipeWire answering on its socket again to Kulvet's live swatch showing the
// colour under the pointer again, then the longest and how many were back
// within 2 s. It prints figures only; it fails only when the session cannot
// be set up.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "GnomeSession.h"
#include "screen/wayland/PipeWireSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRestarts = 10;
constexpr double kTarget = 2.0;  // seconds

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

class Recovery : public KulvetOnGnome {
protected:
    // Polls `done` every 5 ms until it holds or `seconds` pass; whether it held.
    template <typename Done>
    static bool PollUntil(Done done, double seconds) {
        const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                         std::chrono::duration<double>(seconds));
        while (!done()) {
            if (Clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    static void Start(const std::string& program) {
        RunCommand(Env("DISPLAY"),
                   program + " >>" + Env("XDG_RUNTIME_DIR") + "/session.log 2>&1 </dev/null &");
    }
};

TEST_F(Recovery, PipeWireRestartsUnderARunningKulvet) {
    ASSERT_TRUE(GrantAndKeepToken("5d0c9e2a-8f14-4b7e-a3c6-1e9f2b7d4a80"));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-recovery.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    MoveTo(kBoundaryX + 50, kBandY + 10);
    ASSERT_TRUE(PollUntil([this] { return LiveSwatch() == kRight; }, 10)) << "no live colour";

    const std::vector<std::string> sockets = PipeWireSocketPaths();
    std::vector<double> times;
    std::printf("restart  PipeWire answers -> live colour read again\n");
    for (int i = 1; i <= kRestarts; ++i) {
        // As a service manager restarts it: started again at once.
        KillSessionProcesses("wireplumber");
        KillSessionProcesses("pipewire");
        Start("pipewire");
        ASSERT_TRUE(PollUntil([&sockets] { return PipeWireAnswers(sockets); }, 10))
            << "PipeWire never answered";
        const Clock::time_point answered = Clock::now();
        // Kulvet shows the failure value for a second at least after a loss.
        const bool lost = PollUntil([this] { return LiveSwatch() != kRight; }, 1);
        Start("wireplumber");
        const bool back = PollUntil([this] { return LiveSwatch() == kRight; }, 60);
        const double took = Seconds(Clock::now() - answered);
        if (!lost || !back) {
            std::printf("%7d  %s\n", i, !lost ? "the colour was never lost" : "not back in 60 s");
            times.push_back(60);
            continue;
        }
        times.push_back(took);
        std::printf("%7d  %.2f s\n", i, took);
        std::this_thread::sleep_for(1s);  // a user's next restart is not at once either
    }
    const long within =
        std::count_if(times.begin(), times.end(), [](double t) { return t <= kTarget; });
    std::printf("longest %.2f s; back within %.0f s in %ld of %d restarts\n",
                *std::max_element(times.begin(), times.end()), kTarget, within, kRestarts);
    const std::string errors = kulvet.ErrorOutput();
    std::printf("lines on standard error: %ld\n",
                static_cast<long>(std::count(errors.begin(), errors.end(), '\n')));
    keysThroughXTest = true;  // the test's own pointer cast went with PipeWire
    Press({kControl, kQ});
    kulvet.WaitForExit(10);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as it comes
    QCoreApplication app(argc, argv);          // for QtDBus
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
