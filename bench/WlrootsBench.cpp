// The live sampler on a headless sway, reading through the wlroots reader
// (ext-image-copy-capture cursor sessions, wlr-screencopy of the box under
// the pointer), run by bench/wlroots in the Debian testing chroot:
//   1. pointer move (a virtual pointer) to Edit4 showing the new code;
//   2. CPU of Kulvet (the window on Qt's Wayland platform and its sampler,
//      less the thread that moves the pointer) and of sway, pointer still and
//      moving 100 times a second;
//   3. a client committing the whole 3840×2160 output every frame under a
//      still pointer: sway's CPU and the client's frame callbacks with and
//      without Kulvet, in turn in one run, the order rotated each round;
//   4. the pointer moving over that client, with and without Kulvet.

#include <dirent.h>
#include <time.h>
#include <unistd.h>

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PatternClient.h"
#include "Session.h"
#include "VirtualPointer.h"
#include "colour/ColorCode.h"
#include "components/TApplication.h"
#include "components/qt/ControlPeer.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"
#include "screen/wlroots/WlrootsScreen.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// CPU time of all of a process's threads, in nanoseconds as the scheduler
// counts it (the stat file's clock ticks are too coarse for 0.5 % of a core
// over 10 s).
double ProcessSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double seconds = 0;
    if (DIR* dir = opendir(tasks.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') {
                continue;
            }
            std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
            double nanoseconds = 0;
            if (in >> nanoseconds) {
                seconds += nanoseconds / 1e9;
            }
        }
        closedir(dir);
    }
    return seconds;
}

double ClockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

std::string ThisProgram() {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::unique_ptr<Process> Pattern(int repaintHz) {
    auto pattern =
        std::make_unique<Process>(std::vector<std::string>{ThisProgram(), "--pattern", "HEADLESS-1",
                                                           "1", std::to_string(repaintHz)},
                                  std::vector<std::string>{}, true);
    if (!pattern->WaitForLine("shown", 20)) {
        std::fprintf(stderr, "the pattern was not shown\n");
    }
    return pattern;
}

// Runs the program's event loop until `work`, on another thread, returns.
void LoopWhile(const std::function<void()>& work) {
    QEventLoop loop;
    std::thread worker([&] {
        work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

void MoveLatency(VirtualPointer& pointer, int width, int height, int moves) {
    std::atomic<bool> seen{false};
    std::atomic<int> target{-1};
    std::vector<AnsiString> codes;
    std::vector<std::pair<int, int>> points;
    for (int i = 0; i < moves; ++i) {
        points.emplace_back(100 + (i * 37) % 600, 100 + (i * 53) % 400);
        codes.push_back(ColorToCode(PatternColour(points.back().first, points.back().second, 0)));
    }
    std::atomic<Clock::rep> seenAt{0};
    Application->OnIdle = [&](TObject* sender, bool& done) {
        Form1->ApplicationIdle(sender, done);
        const int t = target.load();
        if (t >= 0 && !seen.load() && Form1->Edit4->Text() == codes[t]) {
            seenAt = Clock::now().time_since_epoch().count();
            seen = true;
        }
    };
    std::vector<double> latencies;
    LoopWhile([&] {
        for (int i = 0; i < moves; ++i) {
            seen = false;
            target = i;
            const auto movedAt = Clock::now();
            pointer.MoveTo(points[i].first + 0.25, points[i].second + 0.25, width, height);
            const auto deadline = Clock::now() + 2s;
            while (!seen.load() && Clock::now() < deadline) {
                std::this_thread::sleep_for(20us);
            }
            if (seen.load()) {
                latencies.push_back(std::chrono::duration<double, std::micro>(
                                        Clock::time_point(Clock::duration(seenAt.load())) - movedAt)
                                        .count());
            }
            target = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + i % 10));
        }
    });
    Application->OnIdle = [](TObject* sender, bool& done) { Form1->ApplicationIdle(sender, done); };
    if (latencies.empty()) {
        std::printf("move to Edit4: no move was seen (Edit4 shows %s, the last move wanted %s)\n",
                    Form1->Edit4->Text().c_str(), codes.back().c_str());
        return;
    }
    std::printf("move to Edit4    median %6.0f us, p99 %6.0f us, over %zu of %d moves\n",
                Percentile(latencies, 0.5), Percentile(latencies, 0.99), latencies.size(), moves);
}

// Kulvet's and sway's CPU in % of one core over `length`, the pointer moving
// 100 times a second when `moving`; `kulvet` false measures sway alone.
void Cpu(const char* what, pid_t sway, VirtualPointer& pointer, int width, int height, bool moving,
         bool kulvet, std::chrono::seconds length = 5s) {
    std::atomic<double> moverCpu{0};
    const double k0 = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double s0 = ProcessSeconds(sway);
    const auto start = Clock::now();
    const auto move = [&] {
        const double own0 = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (int i = 0; Clock::now() - start < length; ++i) {
            if (moving) {
                pointer.MoveTo(100 + (i * 7) % 600 + 0.5, 100 + (i * 3) % 400 + 0.5, width, height);
            }
            std::this_thread::sleep_until(start + i * 10ms + 10ms);
        }
        moverCpu = ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - own0;
    };
    if (kulvet) {
        LoopWhile(move);
    } else {
        move();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double swayCpu = ProcessSeconds(sway) - s0;
    if (kulvet) {
        const double own = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - k0 - moverCpu;
        std::printf("%-40s kulvet %5.1f %%, sway %5.1f %%\n", what, 100 * own / seconds,
                    100 * swayCpu / seconds);
    } else {
        std::printf("%-40s               sway %5.1f %%\n", what, 100 * swayCpu / seconds);
    }
}

// The frame callbacks the pattern client has had so far.
long Frames(Process& pattern) {
    pattern.Send("frames");
    const std::string line = pattern.LineStarting("frames ", 2);
    return line.empty() ? -1 : std::stol(line.substr(7));
}

struct Round {
    double sway = 0;    // % of a core
    double kulvet = 0;  // % of a core, with Kulvet
    double frames = 0;  // the client's frame callbacks a second
};

// One stretch of `length` with the pointer still, the event loop running
// (with or without the reader installed).
Round StillRound(pid_t sway, Process& pattern, std::chrono::seconds length) {
    Round r;
    double workerCpu = 0, seconds = 0, swayCpu = 0;
    long frames = 0;
    const double k0 = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    LoopWhile([&] {
        const double own0 = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
        const long f0 = Frames(pattern);
        const double s0 = ProcessSeconds(sway);
        const auto start = Clock::now();
        std::this_thread::sleep_for(length);
        swayCpu = ProcessSeconds(sway) - s0;
        frames = Frames(pattern) - f0;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        workerCpu = ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - own0;
    });
    r.sway = 100 * swayCpu / seconds;
    r.kulvet = 100 * (ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - k0 - workerCpu) / seconds;
    r.frames = static_cast<double>(frames) / seconds;
    return r;
}

// Rounds of the pointer resting over a client that commits every frame, with
// and without Kulvet's reader in turn; each stretch begins after the pointer
// has been still for longer than the reader's resting delay, as a user's
// pointer that rests beside a video.
void StillRows(pid_t sway, Process& pattern, int rounds, std::chrono::seconds length) {
    std::vector<double> ratios, frameShares;
    for (int i = 0; i < rounds; ++i) {
        Round with, without;
        for (int k = 0; k < 2; ++k) {
            const bool kulvet = (k == 0) == (i % 2 == 0);
            SetScreenBackend(kulvet ? std::make_unique<WlrootsScreen>() : nullptr);
            LoopWhile([] { std::this_thread::sleep_for(1500ms); });
            const Round r = StillRound(sway, pattern, length);
            if (kulvet) {
                with = r;
                std::printf(
                    "round %d  with Kulvet     kulvet %5.1f %%, sway %5.2f %%, client %5.1f "
                    "frames/s\n",
                    i + 1, r.kulvet, r.sway, r.frames);
            } else {
                without = r;
                std::printf(
                    "round %d  without Kulvet                  sway %5.2f %%, client %5.1f "
                    "frames/s\n",
                    i + 1, r.sway, r.frames);
            }
            std::fflush(stdout);
        }
        ratios.push_back(with.sway / std::max(without.sway, 0.01));
        frameShares.push_back(100 * with.frames / std::max(without.frames, 0.01));
    }
    std::printf(
        "sway with Kulvet / without: %.1f-%.1fx (median %.1fx); the client's frames with "
        "Kulvet: %.1f-%.1f %% of those without\n",
        *std::min_element(ratios.begin(), ratios.end()),
        *std::max_element(ratios.begin(), ratios.end()), Percentile(ratios, 0.5),
        *std::min_element(frameShares.begin(), frameShares.end()),
        *std::max_element(frameShares.begin(), frameShares.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--pattern") {
        return RunPatternClient(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
    }
    const int moves = argc > 1 ? std::atoi(argv[1]) : 300;
    Compositor sway;
    if (!sway.Up() || !sway.Shape("HEADLESS-1", 800, 600, 1, 0)) {
        std::fprintf(stderr, "sway did not start\n");
        return 1;
    }
    VirtualPointer pointer;
    qputenv("QT_QPA_PLATFORM", "wayland");  // the window on sway, as the program runs there
    TApplication application;
    Application->Initialize();
    Application->SetTitle("Kulvet");
    SetScreenBackend(std::make_unique<WlrootsScreen>());
    Application->CreateForm(Form1);
    LoopWhile([] { std::this_thread::sleep_for(1s); });
    // Then the pattern, full screen over Kulvet's window (a window mapped
    // later would take sway's full screen away).
    std::unique_ptr<Process> pattern;
    LoopWhile([&] { pattern = Pattern(0); });
    pointer.MoveTo(400.5, 300.5, 800, 600);
    LoopWhile([] { std::this_thread::sleep_for(500ms); });
    std::printf("Kulvet sampler on headless sway 1.12 (pixman), the wlroots reader\n\n");
    std::printf("800x600 output, a full-screen still pattern under the pointer\n");
    MoveLatency(pointer, 800, 600, moves);
    Cpu("pointer still", sway.Pid(), pointer, 800, 600, false, true, 10s);
    Cpu("pointer moving 100/s", sway.Pid(), pointer, 800, 600, true, true);

    // The output at 3840x2160, the pattern repainted whole 60 times a second.
    LoopWhile([&] {
        pattern.reset();
        sway.Shape("HEADLESS-1", 3840, 2160, 1, 0);
        pattern = Pattern(60);
        pointer.MoveTo(400.5, 300.5, 3840, 2160);
        std::this_thread::sleep_for(1s);
    });
    std::printf(
        "\n3840x2160 output, a client committing all of it every frame, the pointer "
        "still\n(4 rounds of 10 s, with and without Kulvet in turn, the order rotated)\n");
    StillRows(sway.Pid(), *pattern, 4, 10s);
    SetScreenBackend(std::make_unique<WlrootsScreen>());
    std::printf("\n3840x2160 output, the same client, the pointer moving\n");
    Cpu("pointer moving 100/s", sway.Pid(), pointer, 3840, 2160, true, true);
    SetScreenBackend(nullptr);
    QtWidget(Form1)->hide();
    LoopWhile([] { std::this_thread::sleep_for(1s); });
    Cpu("pointer moving 100/s, without Kulvet", sway.Pid(), pointer, 3840, 2160, true, false);
    Application->Finalize();
    return 0;
}
