// The live sampler on a headless GNOME session, reading the screen through
// the ScreenCast portal and PipeWire (run by bench/wayland inside the session):
//   1. pointer move (mutter's RemoteDesktop) to Edit4 showing the new code,
//      against move to the first pass that read the new position, both
//      measured on the same moves;
//   2. one sampler pass on the portal backend (memory only);
//   3. CPU of the window and of mutter, pointer still and moving 100 times a second;
//   4. move to Edit4 again, each move after 1.5 s of a still pointer;
//   or, with the argument "big", what a large monitor repainting at full
//   speed costs per delivered frame, and the memory held for its frames.
// Each in two modes side by side: resting, as the program runs, and
// continuous, sampling again at once as the loop did before it rested.

#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "MutterInput.h"
#include "ProcessCpu.h"
#include "SamplerReads.h"
#include "XTestClient.h"
#include "colour/ColorCode.h"
#include "components/TApplication.h"
#include "components/qt/ControlPeer.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"
#include "screen/wayland/RestoreToken.h"
#include "screen/wayland/WaylandScreen.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Micro(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// The program's event loop, run until another thread says it is done: no
// timer of the benchmark's own wakes it, which would count as the program's work.
class LoopUntilDone {
public:
    void Done() { QMetaObject::invokeMethod(&loop_, &QEventLoop::quit, Qt::QueuedConnection); }
    void Run() { loop_.exec(); }

private:
    QEventLoop loop_;
};

void Spin(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

const TColor kColours[2] = {0x00204060, 0x00A0C0E0};

// The program's reader, passed through. `continuous` reports a change on
// every pass, so the loop samples again at once as it did before it rested:
// the comparison, kept here and nowhere else.
// It also notes what the benchmark measures from outside the reader: the
// passes that new buffers (or a new state) woke, and when a pass first read
// a new pointer position.
class PassThrough final : public ScreenBackend {
public:
    PassThrough(ScreenBackend& inner, bool continuous) : inner_(inner), continuous_(continuous) {}
    bool ReadCursorPos(TPoint& point) override {
        ++passes;
        const bool read = inner_.ReadCursorPos(point);
        if (read && (point.x != last_.x || point.y != last_.y)) {
            last_ = point;
            newPositionAt = Clock::now().time_since_epoch().count();
        }
        return read;
    }
    TColor ReadPixel(int x, int y) override { return inner_.ReadPixel(x, y); }
    bool TakeChange() override {
        const bool changed = inner_.TakeChange();
        changes += changed ? 1 : 0;
        return changed || continuous_;
    }
    std::atomic<long> passes{0};
    std::atomic<long> changes{0};
    std::atomic<Clock::rep> newPositionAt{0};

private:
    ScreenBackend& inner_;
    bool continuous_;
    TPoint last_{-1, -1};
};

const char* ModeName(bool continuous) {
    return continuous ? "continuous" : "resting";
}

struct Latencies {
    std::vector<double> toEdit4, toPass;
};

// Moves `moves` times, 5 to 15 ms apart, or `still` apart (the stream rests
// after a second of that).
Latencies MoveLatency(PassThrough& screen, MutterInput& input, int moves,
                      std::chrono::milliseconds still = std::chrono::milliseconds(0)) {
    const AnsiString codes[2] = {ColorToCode(kColours[0]), ColorToCode(kColours[1])};
    std::atomic<int> target{-1};
    std::atomic<bool> seen{false};
    std::atomic<Clock::rep> movedAt{0}, seenAt{0}, passAt{0};
    Application->OnIdle = [&](TObject* sender, bool& done) {
        Form1->ApplicationIdle(sender, done);
        const int t = target.load();
        if (t >= 0 && !seen.load() && Form1->Edit4->Text() == codes[t]) {
            seenAt = Clock::now().time_since_epoch().count();
            passAt = screen.newPositionAt.load();
            seen = true;
        }
    };
    Latencies result;
    LoopUntilDone untilDone;
    std::thread mover([&] {
        std::mt19937 random(7);
        for (int i = 0; i < moves; ++i) {
            const int side = i % 2;
            seen = false;
            target = side;
            movedAt = Clock::now().time_since_epoch().count();
            input.MovePointer(side * 100 + 20 + static_cast<int>(random() % 60),
                              410 + static_cast<int>(random() % 40));
            const auto deadline = Clock::now() + 2s;
            while (!seen.load() && Clock::now() < deadline) {
                std::this_thread::sleep_for(50us);
            }
            if (seen.load()) {
                result.toEdit4.push_back(Micro(Clock::duration(seenAt.load() - movedAt.load())));
                result.toPass.push_back(Micro(Clock::duration(passAt.load() - movedAt.load())));
            }
            target = -1;
            std::this_thread::sleep_for(
                still.count() > 0 ? still : std::chrono::milliseconds(5 + random() % 10));
        }
        untilDone.Done();
    });
    untilDone.Run();
    mover.join();
    Application->OnIdle = [](TObject* sender, bool& done) { Form1->ApplicationIdle(sender, done); };
    return result;
}

void PrintLatencies(const char* mode, const Latencies& l, int moves) {
    if (l.toEdit4.empty()) {
        std::printf("%-10s move to Edit4: no move was seen\n", mode);
        return;
    }
    std::vector<double> gap;
    for (std::size_t i = 0; i < l.toEdit4.size(); ++i) {
        gap.push_back(l.toEdit4[i] - l.toPass[i]);
    }
    std::printf("%-10s move to pass     median %6.0f us, p99 %6.0f us\n", mode,
                Percentile(l.toPass, 0.5), Percentile(l.toPass, 0.99));
    std::printf("%-10s move to Edit4    median %6.0f us, p99 %6.0f us, over %zu of %d moves\n",
                mode, Percentile(l.toEdit4, 0.5), Percentile(l.toEdit4, 0.99), l.toEdit4.size(),
                moves);
    std::printf("%-10s pass to Edit4    median %6.0f us, p99 %6.0f us\n", mode,
                Percentile(gap, 0.5), Percentile(gap, 0.99));
}

void PassCost() {
    volatile std::uint32_t sink = 0;
    const auto pass = [&] { sink = sink + SamplerReads(); };
    std::vector<double> blocks;
    for (int block = 0; block < 41; ++block) {
        const auto start = Clock::now();
        for (int i = 0; i < 10000; ++i) {
            pass();
        }
        blocks.push_back(Micro(Clock::now() - start) * 1000 / 10000);
    }
    TPoint p{-1, -1};
    std::printf("sampler pass (portal)      %9.0f ns  (pointer read: %s)\n",
                Percentile(blocks, 0.5), GetCursorPos(&p) ? "yes" : "no");
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU seconds of this process's threads named `name`: the D-Bus thread that
// carries the benchmark's own pointer moves to mutter is not the program's work.
double ThreadsCpuSeconds(const std::string& name) {
    double seconds = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName == name) {
            seconds += StatCpuSeconds(task.path() / "stat");
        }
    }
    return seconds;
}

// CPU of this process (the window and its sampler, less the thread that moves
// the pointer) and of mutter, in % of one core, with the pointer still for
// `still` and then moving 100 times a second for `moving`.
void CpuUse(PassThrough& screen, MutterInput& input, const char* mode) {
    const char* mutterPid = std::getenv("KULVET_SESSION_MUTTER_PID");
    const pid_t mutter = mutterPid != nullptr ? std::atoi(mutterPid) : 0;
    const auto measure = [&](const char* what, std::chrono::seconds length, bool moving) {
        std::atomic<double> moverCpu{0};
        const long passes0 = screen.passes;
        const double k0 = ProcessCpuSeconds() - ThreadsCpuSeconds("QDBusConnection"),
                     m0 = mutter != 0 ? CpuSeconds(mutter) : 0;
        const auto start = Clock::now();
        LoopUntilDone untilDone;
        std::thread mover([&] {
            const double own0 = ThreadCpuSeconds();
            for (int i = 0; Clock::now() - start < length; ++i) {
                if (moving) {
                    input.MovePointer(20 + (i * 7) % 180, 410 + (i * 3) % 40);
                }
                std::this_thread::sleep_until(start + i * 10ms + 10ms);
            }
            moverCpu = ThreadCpuSeconds() - own0;
            untilDone.Done();
        });
        untilDone.Run();
        mover.join();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf(
            "%-10s pointer %-7s  kulvet %5.1f %%, mutter %5.1f %%, %7.0f passes/s\n", mode, what,
            100 * (ProcessCpuSeconds() - ThreadsCpuSeconds("QDBusConnection") - k0 - moverCpu) /
                seconds,
            mutter != 0 ? 100 * (CpuSeconds(mutter) - m0) / seconds : 0.0,
            static_cast<double>(screen.passes - passes0) / seconds);
    };
    measure("still", 10s, false);
    measure("moving", 5s, true);
}

// Resident memory of this process by kind, in KiB ("RssAnon", "RssShmem").
long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field) + 1);
        }
    }
    return -1;
}

// A monitor as large as the session's (3840 × 2160 in bench/wayland's second
// run) repainted by another client as fast as it can while the pointer moves
// 100 times a second: what each delivered frame costs the program, and that
// what memory is held for its frames.
void BigMonitor(PassThrough& reader, MutterInput& input, XTestClient& x11) {
    const int width = x11.Width(), height = x11.Height();
    const xcb_window_t canvas = x11.CreateColouredWindow(0, 0, width, height, kColours[0]);
    const std::uint32_t below[] = {XCB_STACK_MODE_BELOW};
    xcb_configure_window(x11.Connection(), canvas, XCB_CONFIG_WINDOW_STACK_MODE, below);
    x11.Sync();
    Spin(1s);
    // A few pointer moves first: a stream shows that its cursor is drawn into
    // its frames (each move a frame) before the reader keeps less than whole
    // frames, and what is measured is that steady state.
    for (int i = 0; i < 8; ++i) {
        input.MovePointer(300 + i * 40, 300);
        Spin(300ms);
    }
    const long anonBefore = StatusKiB("RssAnon:"), shmemBefore = StatusKiB("RssShmem:");
    const long changes0 = reader.changes;
    const double cpu0 = ProcessCpuSeconds(), dbus0 = ThreadsCpuSeconds("QDBusConnection");
    std::atomic<double> helpersCpu{0};
    std::atomic<long> repaints{0};
    const auto start = Clock::now();
    constexpr auto kLength = 10s;
    LoopUntilDone untilDone;
    std::thread painter([&] {
        const double own0 = ThreadCpuSeconds();
        XTestClient own(std::getenv("DISPLAY"));
        while (Clock::now() - start < kLength) {
            // The same colour each time: every repaint is a new frame, but the
            // pixel under the pointer keeps its colour, so what is measured is
            // the frames, not Kulvet's own window repainting a new code.
            own.DrawInWindow(canvas, kColours[0]);
            ++repaints;
            std::this_thread::sleep_for(4ms);
        }
        helpersCpu = helpersCpu + (ThreadCpuSeconds() - own0);
    });
    std::thread mover([&] {
        const double own0 = ThreadCpuSeconds();
        for (int i = 0; Clock::now() - start < kLength; ++i) {
            input.MovePointer(200 + (i * 37) % 1200, 200 + (i * 23) % 600);
            std::this_thread::sleep_until(start + i * 10ms + 10ms);
        }
        helpersCpu = helpersCpu + (ThreadCpuSeconds() - own0);
        untilDone.Done();
    });
    untilDone.Run();
    mover.join();
    painter.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu =
        ProcessCpuSeconds() - cpu0 - helpersCpu - (ThreadsCpuSeconds("QDBusConnection") - dbus0);
    // A software cursor (headless mutter) makes every pointer move a frame, so
    // each pass woken by new buffers here is a delivered frame (or a few at once).
    const auto frames = static_cast<double>(reader.changes - changes0);
    std::printf(
        "%d x %d monitor, repainted %ld times in %.1f s, pointer moving 100 times a second\n",
        width, height, repaints.load(), seconds);
    std::printf("passes woken by frames    %7.1f per second\n", frames / seconds);
    std::printf("kulvet CPU                %7.1f %% of a core, %.3f ms per woken pass\n",
                100 * cpu / seconds, frames > 0 ? 1000 * cpu / frames : 0.0);
    std::printf("resident memory           anonymous %ld -> %ld KiB, shared %ld -> %ld KiB\n",
                anonBefore, StatusKiB("RssAnon:"), shmemBefore, StatusKiB("RssShmem:"));
    std::printf("                          (one frame of this monitor is %.0f KiB)\n",
                width * height * 4 / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string token = "5d0c6f9a-8e21-4b7c-a3f4-91b2c7d8e6aa";
    if (!SeedScreenCastPermission(token) || !SaveRestoreToken(RestoreTokenPath(), "", token)) {
        std::fprintf(stderr, "could not seed the screen share permission\n");
        return 1;
    }
    std::unique_ptr<MutterInput> input = std::make_unique<MutterInput>();
    XTestClient x11(std::getenv("DISPLAY"));
    x11.CreateColouredWindow(0, 400, 100, 60, kColours[0]);
    x11.CreateColouredWindow(100, 400, 100, 60, kColours[1]);
    const bool big = argc > 1 && std::string(argv[1]) == "big";
    // What mutter spends with the pointer and screen still before Kulvet runs.
    double mutterAlone = -1;
    if (const char* mutterPid = std::getenv("KULVET_SESSION_MUTTER_PID"); mutterPid && !big) {
        std::this_thread::sleep_for(1s);
        const double m0 = CpuSeconds(std::atoi(mutterPid));
        std::this_thread::sleep_for(10s);
        mutterAlone = 100 * (CpuSeconds(std::atoi(mutterPid)) - m0) / 10;
    }

    qputenv("QT_QPA_PLATFORM", "xcb");  // the window on Xwayland, as the program runs
    TApplication application;           // in this scope, as the program's own entry has it
    Application->Initialize();
    Application->SetTitle("Kulvet");
    auto ownedReader = std::make_unique<WaylandScreen>(RestoreTokenPath());
    WaylandScreen& reader = *ownedReader;
    reader.Begin("");
    Application->CreateForm(Form1);
    if (!QTest::qWaitForWindowExposed(QtWidget(Form1))) {
        std::fprintf(stderr, "the window was never shown\n");
    }
    for (int i = 0; i < 100 && !reader.Streaming(); ++i) {
        Spin(50ms);
    }
    input->MovePointer(50, 430);
    Spin(500ms);
    std::printf("Kulvet sampler on a headless GNOME session (mutter, portal, PipeWire)\n");
    std::printf("resting: as the program runs; continuous: sampling again at once, as before\n\n");
    if (mutterAlone >= 0) {
        std::printf("without Kulvet  pointer still    mutter %5.1f %%\n", mutterAlone);
    }
    if (big) {
        auto passThrough = std::make_unique<PassThrough>(reader, false);
        PassThrough& screen = *passThrough;
        SetScreenBackend(std::move(passThrough));
        BigMonitor(screen, *input, x11);
        Application->DestroyForms();
        SetScreenBackend(nullptr);
        ownedReader.reset();
        Application->Finalize();
        return 0;
    }
    const int moves = argc > 1 ? std::atoi(argv[1]) : 300;
    for (const bool continuous : {false, true}) {
        auto passThrough = std::make_unique<PassThrough>(reader, continuous);
        PassThrough& screen = *passThrough;
        SetScreenBackend(std::move(passThrough));
        Spin(500ms);
        CpuUse(screen, *input, ModeName(continuous));
        PrintLatencies(ModeName(continuous), MoveLatency(screen, *input, moves), moves);
        std::printf("\n");
    }
    {
        // Each move after 1.5 s of a still pointer: the stream has rested
        // (capped), and the move asks for no cap again.
        auto passThrough = std::make_unique<PassThrough>(reader, false);
        PassThrough& screen = *passThrough;
        SetScreenBackend(std::move(passThrough));
        Spin(1500ms);
        constexpr int kFromRest = 12;
        std::printf("moves each after 1.5 s still:\n");
        PrintLatencies("from rest", MoveLatency(screen, *input, kFromRest, 1500ms), kFromRest);
        std::printf("\n");
    }
    PassCost();
    Application->DestroyForms();
    SetScreenBackend(nullptr);
    ownedReader.reset();  // ends the share while the event loop still exists
    Application->Finalize();
    return 0;
}
