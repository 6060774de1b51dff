// The live sampler on a headless GNOME session, reading the screen through
// the ScreenCast portal and PipeWire (run by bench/wayland inside the session):
//   1. pointer move (mutter's RemoteDesktop) to Edit4 showing the new code,
//      against move to the PipeWire buffer that carried the new position,
//      both measured on the same moves;
//   2. one sampler pass on the portal backend (memory only);
//   3. CPU of the real program and of mutter, pointer still and moving.

#include <signal.h>
#include <sys/wait.h>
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
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "MutterInput.h"
#include "SamplerReads.h"
#include "XTestClient.h"
#include "colour/ColorCode.h"
#include "components/TApplication.h"
#include "editor/Unit1.h"
#include "screen/PortalScreen.h"
#include "screen/RestoreToken.h"
#include "screen/Screen.h"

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

void Spin(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

const TColor kColours[2] = {0x00204060, 0x00A0C0E0};

// `spinning`: the program's own idle loop, which samples again at once; else
// a reference run that samples only when an event (such as a PipeWire buffer)
// wakes the loop, to show what the compositor alone takes.
void MoveLatency(PortalScreen& screen, MutterInput& input, int moves, bool spinning) {
    const AnsiString codes[2] = {ColorToCode(kColours[0]), ColorToCode(kColours[1])};
    std::atomic<int> target{-1};
    std::atomic<bool> seen{false};
    std::atomic<Clock::rep> movedAt{0}, seenAt{0}, bufferAt{0};
    Application->OnIdle = [&](TObject* sender, bool& done) {
        Form1->ApplicationIdle(sender, done);
        done = !spinning;
        const int t = target.load();
        if (t >= 0 && !seen.load() && Form1->Edit4->Text() == codes[t]) {
            seenAt = Clock::now().time_since_epoch().count();
            bufferAt = screen.LastCursorBuffer().time_since_epoch().count();
            seen = true;
        }
    };
    std::vector<double> toEdit4, toBuffer;
    std::atomic<bool> finished{false};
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
                toEdit4.push_back(Micro(Clock::duration(seenAt.load() - movedAt.load())));
                toBuffer.push_back(Micro(Clock::duration(bufferAt.load() - movedAt.load())));
            }
            target = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 10));
        }
        finished = true;
    });
    while (!finished.load()) {
        Spin(50ms);
    }
    mover.join();
    Application->OnIdle = [](TObject* sender, bool& done) { Form1->ApplicationIdle(sender, done); };
    if (toEdit4.empty()) {
        std::printf("move to Edit4: no move was seen\n");
        return;
    }
    std::printf("%s\n", spinning ? "the program's idle loop (samples again at once):"
                                 : "reference, sampling only when an event wakes the loop:");
    std::printf("move to buffer             median %6.0f us, p99 %6.0f us\n",
                Percentile(toBuffer, 0.5), Percentile(toBuffer, 0.99));
    std::printf("move to Edit4              median %6.0f us, p99 %6.0f us, over %zu of %d moves\n",
                Percentile(toEdit4, 0.5), Percentile(toEdit4, 0.99), toEdit4.size(), moves);
    std::vector<double> gap;
    for (std::size_t i = 0; i < toEdit4.size(); ++i) {
        gap.push_back(toEdit4[i] - toBuffer[i]);
    }
    std::printf("buffer to Edit4            median %6.0f us, p99 %6.0f us\n", Percentile(gap, 0.5),
                Percentile(gap, 0.99));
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

// User plus system CPU time of a process, in seconds.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) {
            ticks += std::stod(field);
        }
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void CpuUse(MutterInput& input) {
    const char* program = std::getenv("KULVET_BINARY");
    const char* mutterPid = std::getenv("KULVET_SESSION_MUTTER_PID");
    if (program == nullptr || mutterPid == nullptr) {
        std::printf("CPU: KULVET_BINARY or KULVET_SESSION_MUTTER_PID not set\n");
        return;
    }
    const pid_t mutter = std::atoi(mutterPid);
    const pid_t kulvet = fork();
    if (kulvet == 0) {
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(3s);  // the window up and the share running
    const auto measure = [&](const char* what, bool moving) {
        const double k0 = CpuSeconds(kulvet), m0 = CpuSeconds(mutter);
        const auto start = Clock::now();
        int i = 0;
        while (Clock::now() - start < 4s) {
            if (moving) {
                input.MovePointer(20 + (i * 7) % 180, 410 + (i * 3) % 40);
                ++i;
            }
            std::this_thread::sleep_for(16ms);  // a 60 Hz mouse
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("CPU, pointer %-7s        kulvet %5.1f %%, mutter %5.1f %%\n", what,
                    100 * (CpuSeconds(kulvet) - k0) / seconds,
                    100 * (CpuSeconds(mutter) - m0) / seconds);
    };
    measure("still", false);
    measure("moving", true);
    kill(kulvet, SIGTERM);
    waitpid(kulvet, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string token = "5d0c6f9a-8e21-4b7c-a3f4-91b2c7d8e6aa";
    if (!SeedScreenCastPermission(token) || !SaveRestoreToken(RestoreTokenPath(), token)) {
        std::fprintf(stderr, "could not seed the screen share permission\n");
        return 1;
    }
    std::unique_ptr<MutterInput> input = std::make_unique<MutterInput>();
    XTestClient x11(std::getenv("DISPLAY"));
    x11.CreateColouredWindow(0, 400, 100, 60, kColours[0]);
    x11.CreateColouredWindow(100, 400, 100, 60, kColours[1]);

    qputenv("QT_QPA_PLATFORM", "xcb");  // the window on Xwayland, as the program runs
    TApplication application;           // in this scope, as the program's own entry has it
    Application->Initialize();
    Application->SetTitle("Kulvet");
    auto owned = std::make_unique<PortalScreen>(RestoreTokenPath());
    PortalScreen& screen = *owned;
    SetScreenBackend(std::move(owned));
    Application->CreateForm(Form1);
    if (!QTest::qWaitForWindowExposed(Form1->Widget())) {
        std::fprintf(stderr, "the window was never shown\n");
    }
    for (int i = 0; i < 100 && !screen.Streaming(); ++i) {
        Spin(50ms);
    }
    input->MovePointer(50, 430);
    Spin(500ms);
    std::printf("Kulvet sampler on a headless GNOME session (mutter, portal, PipeWire)\n\n");
    const int moves = argc > 1 ? std::atoi(argv[1]) : 300;
    MoveLatency(screen, *input, moves, true);
    MoveLatency(screen, *input, moves, false);
    PassCost();
    Application->DestroyForms();
    SetScreenBackend(nullptr);
    CpuUse(*input);
    Application->Finalize();
    return 0;
}
