// The resting sampler against the continuous loop it replaced, side by side on
// one Xvfb of its own (1920x1080, depth 24), each with the real window and Qt loop,
// and against gpick (another colour picker, run as it is, where installed):
//   1. pointer and screen still: CPU of Kulvet and of Xvfb, sampler passes a second
//      (and, first, the Xvfb's own CPU with no Kulvet at all);
//   2. the pointer moved through XTest 100 times a second, and 1000 times a
//      second (a gaming mouse) in bursts of 100 moves with 10 ms between them:
//      CPU, passes, and move to Edit4 latency for the last move of each burst;
//   3. another client drawing under a still pointer: draw to Edit4 latency;
//   4. another client drawing a full-screen window at 60 frames a second: CPU;
//   5. the Xvfb's resident memory while the real program is stopped (SIGSTOP)
//      under 60 s of 1000 Hz motion, and once it runs again.
// "continuous" samples on every loop turn, as the sampler did before it could
// rest; it exists here only, as the yardstick.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/qt/ControlPeer.h"
#include "ChildProcess.h"
#include "XTestClient.h"
#include "XvfbServer.h"
#include "colour/ColorCode.h"
#include "components/TApplication.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"
#include "screen/x11/XcbScreen.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 1920, kHeight = 1080;

double Seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// User and system time of another process, from /proc (clock ticks).
double ProcessSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const auto name = stat.rfind(')');  // the command name may hold spaces
    if (name == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(name + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i) {  // state up to cmajflt
        fields >> skipped;
    }
    double user = 0, system = 0;
    fields >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty()
               ? 0
               : values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// The shipped X reader, counting the sampler's passes (each reads the pointer
// once, first) and noting which of another client's changes had been completed
// when the latest pass began.
class CountingScreen : public ScreenBackend {
public:
    explicit CountingScreen(const std::string& display) : screen_(display) {}

    bool ReadCursorPos(TPoint& point) override {
        passes_.fetch_add(1, std::memory_order_relaxed);
        if (completed_ != nullptr) {
            completedAtPassStart_ = completed_->load();
        }
        return screen_.ReadCursorPos(point);
    }
    TColor ReadPixel(int x, int y) override { return screen_.ReadPixel(x, y); }
    bool TakeChange() override { return screen_.TakeChange(); }

    long Passes() const { return passes_.load(std::memory_order_relaxed); }
    void Follow(const std::atomic<int>* completed) {
        completed_ = completed;
        completedAtPassStart_ = completed ? completed->load() : 0;
    }
    int CompletedAtPassStart() const { return completedAtPassStart_; }

private:
    XcbScreen screen_;
    std::atomic<long> passes_{0};
    const std::atomic<int>* completed_ = nullptr;
    int completedAtPassStart_ = 0;
};

// The loop as it was before the sampler rested: every turn is a pass.
class ContinuousScreen final : public CountingScreen {
public:
    using CountingScreen::CountingScreen;
    bool TakeChange() override { return true; }
};

enum class Mode { Resting, Continuous };

// Changes another client makes, numbered from 0, alternating between two
// colours: change k shows codes[k % 2]. Before change 0 the client sets up
// showing codes[1] (numbered -1).
struct Changes {
    // Every `measuredEvery`-th change (the last of each burst) counts for the latency.
    Changes(int count, TColor first, TColor second, int measuredEvery = 1)
        : codes{ColorToCode(first), ColorToCode(second)},
          askedAt(static_cast<std::size_t>(count)),
          seenAt(static_cast<std::size_t>(count)),
          seen(static_cast<std::size_t>(count), 0),
          measuredEvery_(static_cast<std::size_t>(measuredEvery)) {}

    const AnsiString codes[2];
    std::vector<Clock::time_point> askedAt;  // set before `asked` names the change
    std::vector<Clock::time_point> seenAt;   // the loop's thread only
    std::vector<char> seen;
    std::atomic<int> asked{-1};      // the newest change requested
    std::atomic<int> completed{-2};  // the newest change the server has answered for
    std::atomic<bool> ready{false};  // Edit4 shows the set-up colour

    // Change k, made by `make` (which returns once the server has done it).
    template <typename Body>
    void Make(int k, Body make) {
        askedAt[static_cast<std::size_t>(k)] = Clock::now();
        asked = k;
        make();
        completed = k;
    }

    // Waits, gently, until the window shows the set-up colour.
    void WaitUntilReady() const {
        const auto deadline = Clock::now() + 5s;
        while (!ready.load() && Clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
        if (!ready.load()) {
            std::printf("  (the window never showed the starting colour)\n");
        }
    }

    std::vector<double> LatenciesUs() const {
        std::vector<double> latencies;
        for (std::size_t k = measuredEvery_ - 1; k < seen.size(); k += measuredEvery_) {
            if (seen[k]) {
                latencies.push_back(
                    std::chrono::duration<double, std::micro>(seenAt[k] - askedAt[k]).count());
            }
        }
        return latencies;
    }
    std::size_t Measured() const { return seen.size() / measuredEvery_; }

private:
    std::size_t measuredEvery_;
};

// Edit4 shows change k when it shows k's colour and the pass that wrote it
// began after change k-1 was complete: until change k, the screen under the
// pointer shows k-1's colour, so that pass can only have read k's after k.
void NoteSeen(Changes& changes, const CountingScreen& screen) {
    const int k = changes.asked.load();
    const int since = screen.CompletedAtPassStart();
    const AnsiString text = Form1->Edit4->Text();
    if (k < 0) {
        if (since >= -1 && text == changes.codes[1]) {
            changes.ready = true;
        }
        return;
    }
    const auto index = static_cast<std::size_t>(k);
    if (!changes.seen[index] && since >= k - 1 && text == changes.codes[k % 2]) {
        changes.seenAt[index] = Clock::now();
        changes.seen[index] = 1;
    }
}

// The window and the idle event as the program runs them, over a counting backend.
class Session final {
public:
    Session(const std::string& display, Mode mode) {
        std::unique_ptr<CountingScreen> backend;
        if (mode == Mode::Resting) {
            backend = std::make_unique<CountingScreen>(display);
        } else {
            backend = std::make_unique<ContinuousScreen>(display);
        }
        screen_ = backend.get();
        SetScreenBackend(std::move(backend));
        Application->CreateForm(Form1);
        if (!QTest::qWaitForWindowExposed(QtWidget(Form1))) {
            std::fprintf(stderr, "the window was never shown\n");
        }
        Application->OnIdle = [this](TObject* sender, bool& done) {
            Form1->ApplicationIdle(sender, done);
            if (changes_ != nullptr) {
                NoteSeen(*changes_, *screen_);
            }
        };
        RunFor(500ms);  // start-up's drawing and passes settle
    }
    ~Session() {
        Application->OnIdle = nullptr;
        Application->DestroyForms();
        SetScreenBackend(nullptr);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const CountingScreen& Screen() const { return *screen_; }

    void Follow(Changes* changes) {
        changes_ = changes;
        screen_->Follow(changes ? &changes->completed : nullptr);
    }

    // The real loop, which may wait, for a while.
    static void RunFor(std::chrono::milliseconds duration) {
        QEventLoop loop;
        QTimer::singleShot(static_cast<int>(duration.count()), &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The real loop while `work` runs on a thread of its own, as another client.
    template <typename Work>
    static void RunDuring(Work work) {
        QEventLoop loop;
        std::thread worker([&] {
            work();
            QMetaObject::invokeMethod(
                &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
    }

private:
    CountingScreen* screen_ = nullptr;
    Changes* changes_ = nullptr;
};

struct Usage {
    double kulvet = 0, xvfb = 0;  // % of one core
    double passesPerSecond = 0;
    // Times the loop's thread and the X server went to sleep and were woken
    // again, a second: each costs far more than the work between them.
    double kulvetSwitches = 0, xvfbSwitches = 0;
};

// The context switches of one thread so far, from /proc (every thread of a
// single-threaded process: its main thread's).
long ContextSwitches(pid_t process, pid_t thread) {
    std::ifstream status("/proc/" + std::to_string(process) + "/task/" + std::to_string(thread) +
                         "/status");
    long total = 0;
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
            line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}

// CPU of this process and of the Xvfb, and sampler passes, from construction to
// Finish. A helper thread that plays another client measures itself, and its
// own CPU is left out of Kulvet's.
class UsageWindow final {
public:
    UsageWindow(pid_t xvfb, const CountingScreen* screen, bool leaveOutThisThread)
        : xvfb_(xvfb),
          screen_(screen),
          leaveOutThisThread_(leaveOutThisThread),
          wall_(Clock::now()),
          process_(Seconds(CLOCK_PROCESS_CPUTIME_ID)),
          thread_(Seconds(CLOCK_THREAD_CPUTIME_ID)),
          server_(ProcessSeconds(xvfb)),
          passes_(screen ? screen->Passes() : 0),
          loopSwitches_(ContextSwitches(getpid(), getpid())),
          serverSwitches_(ContextSwitches(xvfb, xvfb)) {}

    Usage Finish() const {
        const double wall = std::chrono::duration<double>(Clock::now() - wall_).count();
        double kulvet = Seconds(CLOCK_PROCESS_CPUTIME_ID) - process_;
        if (leaveOutThisThread_) {
            kulvet -= Seconds(CLOCK_THREAD_CPUTIME_ID) - thread_;
        }
        Usage usage;
        usage.kulvet = 100 * kulvet / wall;
        usage.xvfb = 100 * (ProcessSeconds(xvfb_) - server_) / wall;
        usage.passesPerSecond =
            screen_ ? static_cast<double>(screen_->Passes() - passes_) / wall : 0;
        usage.kulvetSwitches =
            static_cast<double>(ContextSwitches(getpid(), getpid()) - loopSwitches_) / wall;
        usage.xvfbSwitches =
            static_cast<double>(ContextSwitches(xvfb_, xvfb_) - serverSwitches_) / wall;
        return usage;
    }

private:
    pid_t xvfb_;
    const CountingScreen* screen_;
    bool leaveOutThisThread_;
    Clock::time_point wall_;
    double process_, thread_, server_;
    long passes_;
    long loopSwitches_, serverSwitches_;
};

struct Latency {
    double medianUs = 0, p99Us = 0;
    std::size_t seen = 0, count = 0;
};

Latency Summarise(const Changes& changes) {
    const std::vector<double> latencies = changes.LatenciesUs();
    return {Median(latencies), Percentile(latencies, 0.99), latencies.size(), changes.Measured()};
}

// The pixel of a depth-24 true-colour root: 0x00RRGGBB.
std::uint32_t RootPixel(TColor colour) {
    return static_cast<std::uint32_t>(RedOf(colour)) << 16 |
           static_cast<std::uint32_t>(GreenOf(colour)) << 8 |
           static_cast<std::uint32_t>(BlueOf(colour));
}

// Another client's window that repaints itself by drawing, as a video or an
// animation does, rather than by changing its background.
class DrawnWindow final {
public:
    DrawnWindow(XTestClient& client, int x, int y, int width, int height, TColor first)
        : client_(client),
          window_(client.CreateColouredWindow(x, y, width, height, first)),
          gc_(xcb_generate_id(client.Connection())),
          whole_{0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)} {
        const std::uint32_t values[] = {RootPixel(first), 0};
        xcb_create_gc(client.Connection(), gc_, window_,
                      XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
        Draw(first);
    }
    ~DrawnWindow() {
        xcb_free_gc(client_.Connection(), gc_);
        xcb_destroy_window(client_.Connection(), window_);
        client_.Sync();
    }
    DrawnWindow(const DrawnWindow&) = delete;
    DrawnWindow& operator=(const DrawnWindow&) = delete;

    // Fills the window; returns once the server has drawn it.
    void Draw(TColor colour) {
        const std::uint32_t foreground = RootPixel(colour);
        xcb_change_gc(client_.Connection(), gc_, XCB_GC_FOREGROUND, &foreground);
        xcb_poly_fill_rectangle(client_.Connection(), window_, gc_, 1, &whole_);
        client_.Sync();
    }
    // Under every other window, so Kulvet's own stays in view.
    void Lower() {
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(client_.Connection(), window_, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        client_.Sync();
    }

private:
    XTestClient& client_;
    xcb_window_t window_;
    xcb_gcontext_t gc_;
    xcb_rectangle_t whole_;
};

// Where the other windows and the still pointer go: away from Kulvet's
// window, which starts centred.
constexpr int kStillX = 100, kStillY = 50;

Usage Still(const std::string& display, pid_t xvfb, Mode mode, XTestClient& pointer) {
    Session session(display, mode);
    pointer.MovePointer(kStillX, kStillY);
    Session::RunFor(1000ms);  // past the heartbeat after the move
    const UsageWindow window(xvfb, &session.Screen(), false);
    Session::RunFor(10000ms);
    return window.Finish();
}

struct Moving {
    Usage usage;
    Latency latency;
    std::vector<double> latenciesUs;
};

// Pointer motion through XTest: `burst` moves `period` apart, then a pause,
// `bursts` times; each move crosses to the other colour.
struct Motion {
    std::chrono::microseconds period;
    int burst;
    std::chrono::milliseconds pause;
    int bursts;
    int Moves() const { return burst * bursts; }
};
constexpr Motion kAt100Hz{10000us, 1, 0ms, 500};    // 5 s
constexpr Motion kAt1000Hz{1000us, 100, 10ms, 45};  // 4.95 s

const TColor kMotionColours[2] = {0x00204060, 0x00A0C0E0};

// Two colours side by side, away from Kulvet's window.
void ShowMotionColours(XTestClient& windows) {
    windows.CreateColouredWindow(0, 400, 100, 60, kMotionColours[0]);
    windows.CreateColouredWindow(100, 400, 100, 60, kMotionColours[1]);
}

// Makes the moves on this thread: change k, if given, goes to the server as
// change k. Returns when the last move has been made.
void Move(const std::string& display, const Motion& motion, Changes* changes) {
    XTestClient own(display);  // its own connection, as a real mouse is another client
    std::mt19937 random(7);
    const auto moveTo = [&](int side) {
        own.MovePointer(side * 100 + 20 + static_cast<int>(random() % 60),
                        410 + static_cast<int>(random() % 40));
    };
    auto at = Clock::now();
    int k = 0;
    for (int b = 0; b < motion.bursts; ++b) {
        for (int i = 0; i < motion.burst; ++i, ++k) {
            std::this_thread::sleep_until(at);
            if (changes != nullptr) {
                changes->Make(k, [&] { moveTo(k % 2); });
            } else {
                moveTo(k % 2);
            }
            at += motion.period;
        }
        at += motion.pause;
    }
    std::this_thread::sleep_until(at);
}

Moving MovingPointer(const std::string& display, pid_t xvfb, Mode mode, const Motion& motion) {
    XTestClient windows(display);
    ShowMotionColours(windows);
    Session session(display, mode);
    Changes changes(motion.Moves(), kMotionColours[0], kMotionColours[1], motion.burst);
    session.Follow(&changes);
    Moving result;
    Session::RunDuring([&] {
        {
            XTestClient own(display);
            own.MovePointer(120, 420);
        }
        changes.completed = -1;
        changes.WaitUntilReady();
        std::this_thread::sleep_for(200ms);
        const UsageWindow window(xvfb, &session.Screen(), true);
        Move(display, motion, &changes);
        result.usage = window.Finish();
        std::this_thread::sleep_for(100ms);  // the last move's turn to be seen
    });
    session.Follow(nullptr);
    result.latency = Summarise(changes);
    result.latenciesUs = changes.LatenciesUs();
    return result;
}

// The CPU figures of one run out of several: the one whose process and
// X server together took the median.
Usage MedianRun(std::vector<Usage> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Usage& a, const Usage& b) { return a.kulvet + a.xvfb < b.kulvet + b.xvfb; });
    return runs[runs.size() / 2];
}

// The loop's thread's and the X server's context switches a second.
std::string Switches(const Usage& run) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f, Xvfb %.0f", run.kulvetSwitches, run.xvfbSwitches);
    return text;
}

std::string Totals(const std::vector<Usage>& runs) {
    std::string text;
    for (const Usage& run : runs) {
        char one[16];
        std::snprintf(one, sizeof one, "%s%.1f", text.empty() ? "" : " ", run.kulvet + run.xvfb);
        text += one;
    }
    return text + " %";
}

// gpick as it runs, with a fresh configuration of its own: its window shows
// the pixels around the pointer as long as it is open, with no key pressed.
class Gpick final {
public:
    explicit Gpick(const std::string& display) {
        char folder[] = "/tmp/kulvet-bench-gpick-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            return;
        }
        home_ = folder;
        // Its Lua start-up complains on standard output about a missing user
        // script; both streams go nowhere.
        const std::vector<std::string> environment{"DISPLAY=" + display,
                                                   "HOME=" + home_,
                                                   "XDG_CONFIG_HOME=" + home_ + "/config",
                                                   "XDG_DATA_HOME=" + home_ + "/data",
                                                   "GDK_BACKEND=x11",
                                                   "WAYLAND_DISPLAY=",
                                                   "NO_AT_BRIDGE=1"};
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            for (const std::string& assignment : environment) {
                putenv(const_cast<char*>(assignment.c_str()));
            }
            execl("/usr/bin/gpick", "gpick", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(3s);  // its window up and sampling
    }
    ~Gpick() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!home_.empty()) {
            std::system(("rm -rf '" + home_ + "'").c_str());
        }
    }
    Gpick(const Gpick&) = delete;
    Gpick& operator=(const Gpick&) = delete;

    static bool Installed() { return access("/usr/bin/gpick", X_OK) == 0; }
    bool Running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }
    pid_t Pid() const { return pid_; }

private:
    std::string home_;
    pid_t pid_ = -1;
};

// CPU of gpick and of the Xvfb while the pointer moves.
Usage GpickMoving(const std::string& display, pid_t xvfb, const Motion& motion) {
    XTestClient windows(display);
    ShowMotionColours(windows);
    Gpick gpick(display);
    Usage usage;
    if (!gpick.Running()) {
        usage.kulvet = -1;
        return usage;
    }
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double gpick0 = ProcessSeconds(gpick.Pid()), server0 = ProcessSeconds(xvfb);
    const long gpickSwitches = ContextSwitches(gpick.Pid(), gpick.Pid());
    const long serverSwitches = ContextSwitches(xvfb, xvfb);
    Move(display, motion, nullptr);
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
    usage.kulvet = 100 * (ProcessSeconds(gpick.Pid()) - gpick0) / wall;
    usage.xvfb = 100 * (ProcessSeconds(xvfb) - server0) / wall;
    usage.kulvetSwitches =
        static_cast<double>(ContextSwitches(gpick.Pid(), gpick.Pid()) - gpickSwitches) / wall;
    usage.xvfbSwitches = static_cast<double>(ContextSwitches(xvfb, xvfb) - serverSwitches) / wall;
    return usage;
}

// CPU of gpick and of the Xvfb with the pointer and the screen still.
Usage GpickStill(const std::string& display, pid_t xvfb) {
    Gpick gpick(display);
    Usage usage;
    if (!gpick.Running()) {
        usage.kulvet = -1;
        return usage;
    }
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double gpick0 = ProcessSeconds(gpick.Pid()), server0 = ProcessSeconds(xvfb);
    std::this_thread::sleep_for(10s);
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
    usage.kulvet = 100 * (ProcessSeconds(gpick.Pid()) - gpick0) / wall;
    usage.xvfb = 100 * (ProcessSeconds(xvfb) - server0) / wall;
    return usage;
}

// The resident memory of a process, in KiB.
long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// The real program, stopped while the pointer moves at 1000 Hz for 60 s: the
// server keeps for it whatever it would have sent.
void ServerMemoryWhileStopped(const std::string& display, pid_t xvfb) {
    ChildProcess kulvet(
        KULVET_BINARY,
        {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb", "XDG_SESSION_TYPE=x11", "WAYLAND_DISPLAY="},
        "/dev/null");
    std::this_thread::sleep_for(3s);
    const long before = ResidentKiB(xvfb);
    kill(kulvet.Pid(), SIGSTOP);
    Move(display, {1000us, 60000, 0ms, 1}, nullptr);
    const long stopped = ResidentKiB(xvfb);
    kill(kulvet.Pid(), SIGCONT);
    std::this_thread::sleep_for(5s);
    const long running = ResidentKiB(xvfb);
    std::printf(
        "Xvfb resident memory, Kulvet stopped under 60 s of 1000 Hz motion:\n"
        "  before %ld KiB, after the 60 s %ld KiB (%+ld), 5 s after Kulvet runs again %ld KiB "
        "(%+ld)\n",
        before, stopped, stopped - before, running, running - before);
}

Latency DrawingUnderStillPointer(const std::string& display, Mode mode) {
    const TColor colours[2] = {0x00306090, 0x00D0A070};
    Session session(display, mode);
    constexpr int kDraws = 200;
    Changes changes(kDraws, colours[0], colours[1]);
    session.Follow(&changes);
    Session::RunDuring([&] {
        XTestClient own(display);
        DrawnWindow drawn(own, 0, 0, 200, 100, colours[1]);
        own.MovePointer(kStillX, kStillY);
        changes.completed = -1;
        changes.WaitUntilReady();
        std::this_thread::sleep_for(200ms);
        std::mt19937 random(11);
        for (int k = 0; k < kDraws; ++k) {
            std::this_thread::sleep_for(std::chrono::microseconds(5000 + random() % 10001));
            changes.Make(k, [&] { drawn.Draw(colours[k % 2]); });
        }
        std::this_thread::sleep_for(100ms);
    });
    session.Follow(nullptr);
    return Summarise(changes);
}

Usage FullScreenAt60(const std::string& display, pid_t xvfb, Mode mode) {
    const TColor colours[2] = {0x00405080, 0x00B0C0A0};
    Session session(display, mode);
    Usage usage;
    Session::RunDuring([&] {
        XTestClient own(display);
        DrawnWindow drawn(own, 0, 0, kWidth, kHeight, colours[1]);
        drawn.Lower();
        own.MovePointer(kStillX, kStillY);
        std::this_thread::sleep_for(1000ms);
        constexpr int kFrames = 300;  // 5 s
        const UsageWindow window(xvfb, &session.Screen(), true);
        const auto start = Clock::now();
        for (int k = 0; k < kFrames; ++k) {
            std::this_thread::sleep_until(start + k * 16667us);
            drawn.Draw(colours[k % 2]);
        }
        std::this_thread::sleep_until(start + kFrames * 16667us);
        usage = window.Finish();
    });
    return usage;
}

std::string Cpu(const Usage& usage) {
    char text[96];
    std::snprintf(text, sizeof text, "kulvet %5.1f %%, Xvfb %5.1f %%, %7.1f passes/s", usage.kulvet,
                  usage.xvfb, usage.passesPerSecond);
    return text;
}

std::string Times(const Latency& latency) {
    char text[96];
    std::snprintf(text, sizeof text, "median %5.0f us, p99 %6.0f us, %zu/%zu seen",
                  latency.medianUs, latency.p99Us, latency.seen, latency.count);
    return text;
}

void Row(const char* label, const std::string& resting, const std::string& continuous,
         const std::string& gpick = {}) {
    if (continuous.empty()) {
        std::printf("%-24s %s\n", label, resting.c_str());
    } else {
        std::printf("%-24s %-44s %-44s %s\n", label, resting.c_str(), continuous.c_str(),
                    gpick.c_str());
    }
    std::fflush(stdout);
}

std::string GpickCpu(const Usage& usage) {
    if (usage.kulvet < 0) {
        return "gpick did not start";
    }
    char text[96];
    std::snprintf(text, sizeof text, "gpick  %5.1f %%, Xvfb %5.1f %%", usage.kulvet, usage.xvfb);
    return text;
}

}  // namespace

// With the argument "moving", only the rows of the moving pointer.
int main(int argc, char** argv) {
    const bool movingOnly = argc > 1 && std::string(argv[1]) == "moving";
    XvfbServer server(kWidth, kHeight, 24);
    const std::string& display = server.Display();
    qputenv("DISPLAY", display.c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::printf(
        "Kulvet's resting sampler against the continuous loop, Xvfb %s (%dx%d, depth 24)\n\n",
        display.c_str(), kWidth, kHeight);

    XTestClient pointer(display);
    pointer.MovePointer(kStillX, kStillY);
    std::this_thread::sleep_for(1s);  // the server's start-up settles
    if (!movingOnly) {
        const UsageWindow window(server.Pid(), nullptr, false);
        std::this_thread::sleep_for(10s);
        char text[64];
        std::snprintf(text, sizeof text, "Xvfb %5.1f %%", window.Finish().xvfb);
        Row("Xvfb alone, still 10 s", text, "");
    }

    TApplication application;
    Application->Initialize();
    Application->SetTitle("Kulvet");
    Row("", "resting", "continuous", Gpick::Installed() ? "gpick" : "");

    if (!movingOnly) {
        const Usage stillResting = Still(display, server.Pid(), Mode::Resting, pointer);
        const Usage stillContinuous = Still(display, server.Pid(), Mode::Continuous, pointer);
        Row("still 10 s", Cpu(stillResting), Cpu(stillContinuous),
            Gpick::Installed() ? GpickCpu(GpickStill(display, server.Pid())) : "");
    }

    // This machine's figures move by a point or more from run to run: Kulvet
    // and gpick take turns, three runs each, and the median run is shown.
    constexpr int kRuns = 3;
    for (const auto& [label, motion] :
         {std::pair{"moving 100/s, 5 s", kAt100Hz}, std::pair{"moving 1000/s, 5 s", kAt1000Hz}}) {
        std::vector<Usage> restingRuns, gpickRuns;
        std::vector<double> latencies;
        std::size_t measured = 0;
        for (int run = 0; run < kRuns; ++run) {
            const Moving resting = MovingPointer(display, server.Pid(), Mode::Resting, motion);
            restingRuns.push_back(resting.usage);
            latencies.insert(latencies.end(), resting.latenciesUs.begin(),
                             resting.latenciesUs.end());
            measured += resting.latency.count;
            if (Gpick::Installed()) {
                gpickRuns.push_back(GpickMoving(display, server.Pid(), motion));
            }
        }
        const Moving continuous =
            movingOnly ? Moving{} : MovingPointer(display, server.Pid(), Mode::Continuous, motion);
        const std::string gpick = !Gpick::Installed()            ? "gpick not installed"
                                  : gpickRuns.front().kulvet < 0 ? GpickCpu(gpickRuns.front())
                                                                 : GpickCpu(MedianRun(gpickRuns));
        const std::string continuousCpu = movingOnly ? std::string("-") : Cpu(continuous.usage);
        Row(label, Cpu(MedianRun(restingRuns)), continuousCpu, gpick);
        const Latency merged{Median(latencies), Percentile(latencies, 0.99), latencies.size(),
                             measured};
        Row(motion.burst == 1 ? "  move to Edit4" : "  last move to Edit4", Times(merged),
            movingOnly ? std::string("-") : Times(continuous.latency));
        const bool gpickRan = Gpick::Installed() && gpickRuns.front().kulvet >= 0;
        std::printf("%-24s %-89s %s\n", "  each run, with Xvfb",
                    ("kulvet " + Totals(restingRuns)).c_str(),
                    gpickRan ? ("gpick  " + Totals(gpickRuns)).c_str() : "");
        std::printf("%-24s %-89s %s\n", "  wake-ups a second",
                    ("kulvet " + Switches(MedianRun(restingRuns))).c_str(),
                    gpickRan ? ("gpick  " + Switches(MedianRun(gpickRuns))).c_str() : "");
    }

    if (movingOnly) {
        Application->Finalize();
        return 0;
    }
    const Latency drawnResting = DrawingUnderStillPointer(display, Mode::Resting);
    const Latency drawnContinuous = DrawingUnderStillPointer(display, Mode::Continuous);
    Row("drawing, still pointer", Times(drawnResting), Times(drawnContinuous));

    const Usage fullResting = FullScreenAt60(display, server.Pid(), Mode::Resting);
    const Usage fullContinuous = FullScreenAt60(display, server.Pid(), Mode::Continuous);
    Row("full screen 60 fps, 5 s", Cpu(fullResting), Cpu(fullContinuous));

    std::printf("\n");
    ServerMemoryWhileStopped(display, server.Pid());

    Application->Finalize();
    return 0;
}
