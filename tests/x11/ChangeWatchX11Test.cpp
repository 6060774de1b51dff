// Every change the live swatch must follow wakes the program's own loop by
// itself. The safety pass comes once an hour here, so a report that fails to
// wake the loop is never rescued by it: the change is not seen at all. The
// window is on Qt's offscreen platform with a caret that does not blink, so
// nothing of its own wakes the loop or draws on the X server under test; the
// sampler reads that server through XCB, as the program does. Each change is
// made by another thread while the loop waits, after the loop has come to rest.

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/record.h>
#include <xcb/res.h>

#include <QApplication>
#include <QEventLoop>
#include <QStyleHints>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "XTestClient.h"
#include "XvfbServer.h"
#include "colour/ColorCode.h"
#include "components/TApplication.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"
#include "screen/x11/XcbScreen.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kNever = std::chrono::hours(1);

// The shipped reader, counting the passes (each reads the pointer once, first).
class CountingScreen final : public ScreenBackend {
public:
    CountingScreen(const std::string& display, const XcbWatchTiming& timing)
        : screen_(display, timing) {}
    bool ReadCursorPos(TPoint& point) override {
        ++passes_;
        return screen_.ReadCursorPos(point);
    }
    TColor ReadPixel(int x, int y) override { return screen_.ReadPixel(x, y); }
    bool TakeChange() override { return screen_.TakeChange(); }
    int Passes() const { return passes_; }  // from any thread

private:
    XcbScreen screen_;
    std::atomic<int> passes_{0};
};

// The program's window and idle pass over a counting reader of `display`.
class Sampler final {
public:
    Sampler(const std::string& display, const XcbWatchTiming& timing) {
        auto screen = std::make_unique<CountingScreen>(display, timing);
        screen_ = screen.get();
        SetScreenBackend(std::move(screen));
        Application->CreateForm(Form1);
        Application->OnIdle = [this](TObject* sender, bool& done) {
            Form1->ApplicationIdle(sender, done);
            if (afterPass_) {
                afterPass_();
            }
        };
    }
    ~Sampler() {
        Application->DestroyForms();
        SetScreenBackend(nullptr);
    }
    Sampler(const Sampler&) = delete;
    Sampler& operator=(const Sampler&) = delete;

    int Passes() const { return screen_->Passes(); }
    static AnsiString Shown() { return Form1->Edit4->Text(); }

    // Runs the loop until it has made no pass for 300 ms; false if it never rests.
    bool Rests() {
        for (int window = 0; window < 20; ++window) {
            const int before = Passes();
            RunFor(300ms);
            if (Passes() == before) {
                return true;
            }
        }
        return false;
    }

    // Runs the loop while another thread makes `change`, until Edit4 shows
    // `expected()` (read once the change is made), for two seconds at most.
    // Nothing but the watch's own reports can wake the loop meanwhile.
    bool Shows(const std::function<void()>& change, const std::function<TColor()>& expected) {
        QEventLoop loop;
        std::atomic<bool> made{false};
        AnsiString code;
        bool shown = false;
        afterPass_ = [&] {
            if (made.load() && Shown() == code) {
                shown = true;
                loop.quit();
            }
        };
        std::thread worker([&] {
            std::this_thread::sleep_for(100ms);  // the loop is waiting by now
            change();
            code = ColorToCode(expected());
            made = true;
        });
        QTimer::singleShot(2000ms, &loop, &QEventLoop::quit);
        loop.exec();
        worker.join();
        afterPass_ = nullptr;
        return shown || Shown() == code;
    }

    // Edit4 as it was when the loop had run for `duration` while another
    // thread made `change` after 100 ms: before the wake that ends the wait
    // could bring a pass of its own.
    AnsiString ShownAfter(const std::function<void()>& change, std::chrono::milliseconds duration) {
        QEventLoop loop;
        AnsiString shown;
        QTimer::singleShot(duration, &loop, [&] {
            shown = Shown();
            loop.quit();
        });
        std::thread worker([&] {
            std::this_thread::sleep_for(100ms);
            change();
        });
        loop.exec();
        worker.join();
        return shown;
    }

    static void RunFor(std::chrono::milliseconds duration) {
        QEventLoop loop;
        QTimer::singleShot(duration, &loop, &QEventLoop::quit);
        loop.exec();
    }

private:
    CountingScreen* screen_;
    std::function<void()> afterPass_;
};

struct Desktop {
    const char* name;
    std::vector<std::string> serverOptions;
    bool compositor;
    bool record;  // Xvfb drops XTEST together with RECORD
    bool damage;
};

void PrintTo(const Desktop& desktop, std::ostream* out) {
    *out << desktop.name;
}

class ChangeWatch : public testing::TestWithParam<Desktop> {
protected:
    XvfbServer server{640, 480, 24, GetParam().serverOptions};
    XTestClient client{server.Display()};
    std::vector<std::unique_ptr<ChildProcess>> desktop = StartDesktop();

    std::vector<std::unique_ptr<ChildProcess>> StartDesktop() {
        std::vector<std::unique_ptr<ChildProcess>> processes;
        const std::vector<std::string> environment{"DISPLAY=" + server.Display()};
        processes.push_back(
            std::make_unique<ChildProcess>("/usr/bin/openbox", environment, "/dev/null"));
        if (GetParam().compositor) {
            processes.push_back(
                std::make_unique<ChildProcess>("/usr/bin/picom", environment, "/dev/null"));
        }
        std::this_thread::sleep_for(700ms);
        return processes;
    }

    // A device's motion where the server has XTEST; a warp elsewhere.
    void PointAt(int x, int y) {
        if (GetParam().record) {
            client.MovePointer(x, y);
        } else {
            client.WarpPointer(x, y);
        }
    }
    TColor ScreenAt(int x, int y) { return client.Grab(x, y, 1, 1).front(); }
};

TEST_P(ChangeWatch, EveryChangeWakesTheLoopWhichOtherwiseRests) {
    const Desktop& desktop = GetParam();
    constexpr TColor kRoot = 0x00402010, kNewRoot = 0x00103050, kMapped = 0x000080FF,
                     kDrawn = 0x00FF8000, kLeft = 0x0000C000, kRight = 0x00C000C0;
    client.SetWallpaper(kRoot);
    client.CreateColouredWindow(20, 400, 60, 60, kLeft);
    client.CreateColouredWindow(80, 400, 60, 60, kRight);
    PointAt(340, 420);
    Sampler sampler(server.Display(), {kNever, 16ms});
    xcb_window_t other = XCB_NONE;

    struct Step {
        const char* what;
        std::function<void()> change;
        std::function<TColor()> expected;
    };
    const auto colour = [](TColor c) { return [c] { return c; }; };
    std::vector<Step> steps = {
        {"the root background changes", [&] { client.SetWallpaper(kNewRoot); }, colour(kNewRoot)},
        {"a window is mapped under the pointer",
         [&] { other = client.CreateColouredWindow(300, 380, 80, 80, kMapped); }, colour(kMapped)},
        {"another client draws in it", [&] { client.DrawInWindow(other, kDrawn); }, colour(kDrawn)},
        {"the window moves away", [&] { client.MoveWindow(other, 500, 20); }, colour(kNewRoot)},
        {"the window moves back", [&] { client.MoveWindow(other, 300, 380); },
         [&] {
             // Its background, or under a compositing manager the drawing it
             // kept, once painted there.
             TColor shown = ScreenAt(340, 420);
             for (int i = 0; i < 100 && shown == kNewRoot; ++i) {
                 std::this_thread::sleep_for(20ms);
                 shown = ScreenAt(340, 420);
             }
             return shown;
         }},
        {"the window is unmapped", [&] { client.UnmapWindow(other); }, colour(kNewRoot)},
        {"the pointer warped by another client", [&] { client.WarpPointer(50, 430); },
         colour(kLeft)},
        {"the pointer warped again", [&] { client.WarpPointer(110, 430); }, colour(kRight)},
    };
    if (desktop.record) {
        steps.push_back({"the pointer moved through XTest", [&] { client.MovePointer(50, 430); },
                         colour(kLeft)});
        steps.push_back({"and back", [&] { client.MovePointer(110, 430); }, colour(kRight)});
    }

    Sampler::RunFor(200ms);
    EXPECT_EQ(Sampler::Shown(), ColorToCode(kRoot)) << "the first pass reads at once";
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (desktop.damage) {
            ASSERT_TRUE(sampler.Rests()) << "with the pointer and the screen still";
        }
        EXPECT_TRUE(sampler.Shows(step.change, step.expected)) << "shown: " << Sampler::Shown();
    }
}

// A 1000 Hz mouse: while it moves, a pass about once a frame, so the swatch
// follows it; and the last motion read although nothing follows it.
TEST_P(ChangeWatch, FastMotionIsReadOnceAFrameAndItsEndAlways) {
    const Desktop& desktop = GetParam();
    if (!desktop.damage) {
        GTEST_SKIP() << "every turn reads there";
    }
    constexpr TColor kLeft = 0x0000C000, kRight = 0x00C000C0, kEnd = 0x00306090;
    client.CreateColouredWindow(20, 400, 60, 60, kLeft);
    client.CreateColouredWindow(80, 400, 60, 60, kRight);
    client.CreateColouredWindow(140, 400, 60, 60, kEnd);
    PointAt(50, 430);
    Sampler sampler(server.Display(), {kNever, 16ms});
    ASSERT_TRUE(sampler.Rests());
    const int before = sampler.Passes();
    int duringMotion = 0;
    Clock::duration burst{};
    constexpr int kMoves = 400;
    EXPECT_TRUE(sampler.Shows(
        [&] {
            const auto start = Clock::now();
            for (int k = 0; k < kMoves; ++k) {
                std::this_thread::sleep_until(start + k * 1ms);
                PointAt(k % 2 ? 110 : 50, 420 + k % 20);
            }
            duringMotion = sampler.Passes() - before;
            PointAt(170, 430);
            burst = Clock::now() - start;
        },
        [&] { return kEnd; }));
    const int passes = sampler.Passes() - before;
    const int frames = static_cast<int>(burst / 16ms);
    EXPECT_LE(passes, frames + 10)
        << "over " << std::chrono::duration<double>(burst).count() << " s";
    EXPECT_GE(duringMotion, frames / 2) << "passes while the pointer moved";
}

// Fast motion seen through RECORD is read once a frame; where it stops is read
// as soon as input pauses, by the server's idle alarm. Here a frame lasts
// longer than the test waits, so nothing else can bring that pass. Motion
// afterwards wakes the loop as ever.
TEST_P(ChangeWatch, TheEndOfFastMotionIsReadOnceInputPauses) {
    const Desktop& desktop = GetParam();
    if (!desktop.damage || !desktop.record) {
        GTEST_SKIP() << "only RECORD's reports are read once a frame";
    }
    constexpr TColor kLeft = 0x0000C000, kRight = 0x00C000C0, kEnd = 0x00306090;
    client.CreateColouredWindow(20, 400, 60, 60, kLeft);
    client.CreateColouredWindow(80, 400, 60, 60, kRight);
    client.CreateColouredWindow(140, 400, 60, 60, kEnd);
    PointAt(50, 430);
    XcbWatchTiming timing{kNever, 16ms};
    timing.motionFrame = 10s;
    Sampler sampler(server.Display(), timing);
    ASSERT_TRUE(sampler.Rests());
    EXPECT_TRUE(sampler.Shows(
        [&] {
            const auto start = Clock::now();
            for (int k = 0; k < 200; ++k) {
                std::this_thread::sleep_until(start + k * 1ms);
                PointAt(k % 2 ? 110 : 50, 420 + k % 20);
            }
            PointAt(170, 430);
        },
        [&] { return kEnd; }))
        << "shown: " << Sampler::Shown();
    ASSERT_TRUE(sampler.Rests());
    EXPECT_TRUE(sampler.Shows([&] { PointAt(50, 430); }, [&] { return kLeft; }))
        << "a single move after the fast motion; shown: " << Sampler::Shown();
}

// Drawing that leaves the pixel under a still pointer alone (a clock or a
// video elsewhere, the program's own repaint after each pass) costs no pass;
// drawing under it right after is read as ever.
TEST_P(ChangeWatch, DrawingAwayFromThePointerMakesNoPass) {
    if (!GetParam().damage) {
        GTEST_SKIP() << "every turn reads there";
    }
    constexpr TColor kUnder = 0x00336699, kNewUnder = 0x00996633;
    const xcb_window_t under = client.CreateColouredWindow(300, 380, 80, 80, kUnder);
    // Far away, and right up to the pixel under the pointer on either side.
    const xcb_window_t others[] = {client.CreateColouredWindow(20, 20, 100, 100, 0x00FF0000),
                                   client.CreateColouredWindow(300, 380, 40, 80, 0x0000FF00),
                                   client.CreateColouredWindow(341, 380, 40, 80, 0x000000FF)};
    PointAt(340, 420);
    Sampler sampler(server.Display(), {kNever, 16ms});
    ASSERT_TRUE(sampler.Rests());
    const int before = sampler.Passes();
    constexpr int kDrawings = 20;
    EXPECT_TRUE(sampler.Shows(
        [&] {
            for (int k = 0; k < kDrawings; ++k) {
                client.DrawInWindow(others[k % 3], k % 2 ? 0x00FFFF00 : 0x0000FFFF);
                std::this_thread::sleep_for(20ms);
            }
            client.DrawInWindow(under, kNewUnder);
        },
        [&] { return kNewUnder; }));
    EXPECT_LE(sampler.Passes() - before, 2) << "after " << kDrawings << " drawings elsewhere";
}

// While the pointer moves, drawing waits for the next motion's pass; when
// the motion stops right after the drawing, the drawing is read all the same,
// woken by nothing else.
TEST_P(ChangeWatch, DrawingRightAfterAMotionIsRead) {
    if (!GetParam().damage) {
        GTEST_SKIP() << "every turn reads there";
    }
    constexpr TColor kLeft = 0x0000C000, kRight = 0x00C000C0;
    const xcb_window_t windows[] = {client.CreateColouredWindow(20, 400, 60, 60, kLeft),
                                    client.CreateColouredWindow(80, 400, 60, 60, kRight)};
    PointAt(50, 430);
    Sampler sampler(server.Display(), {kNever, 16ms});
    ASSERT_TRUE(sampler.Rests());
    // Drawn at once, and after the motion's own pass has read.
    int step = 0;
    for (const auto pause : {0ms, 3ms, 3ms, 8ms, 8ms}) {
        const int side = ++step % 2;
        const TColor drawn = 0x00102030 + static_cast<TColor>(step);
        EXPECT_EQ(sampler.ShownAfter(
                      [&] {
                          PointAt(side ? 110 : 50, 430);
                          std::this_thread::sleep_for(pause);
                          client.DrawInWindow(windows[side], drawn);
                      },
                      1000ms),
                  ColorToCode(drawn))
            << "drawn " << pause.count() << " ms after the motion";
        ASSERT_TRUE(sampler.Rests());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ChangeWatch,
    testing::Values(Desktop{"window manager", {}, false, true, true},
                    Desktop{"window manager and compositing manager", {}, true, true, true},
                    Desktop{"server without RECORD", {"-extension", "RECORD"}, false, false, true},
                    Desktop{"server without DAMAGE", {"-extension", "DAMAGE"}, false, true, false}),
    [](const testing::TestParamInfo<Desktop>& info) {
        return std::string(info.param.compositor ? "Compositing"
                           : !info.param.record  ? "NoRecord"
                           : !info.param.damage  ? "NoDamage"
                                                 : "WindowManager");
    });

// Standard error of this process, kept in a file while it exists.
class CapturedStandardError final {
public:
    CapturedStandardError()
        : path_(testing::TempDir() + "watch-errors-" + std::to_string(getpid())) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        file_ = std::fopen(path_.c_str(), "w");
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~CapturedStandardError() {
        Restore();
        std::remove(path_.c_str());
    }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    std::string Text() {
        Restore();
        std::ifstream file(path_);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    void Restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            dup2(saved_, STDERR_FILENO);
            close(saved_);
            std::fclose(file_);
            saved_ = -1;
        }
    }
    std::string path_;
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

// Every RECORD context on the server, as XRes lists them.
std::vector<std::uint32_t> RecordContexts(xcb_connection_t* c) {
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> type(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, 13, "RecordContext"), nullptr), &std::free);
    std::vector<std::uint32_t> contexts;
    if (!type || type->atom == XCB_ATOM_NONE) {
        return contexts;
    }
    // Every resource of every client: Xvfb 21.1 answers nothing for a type alone.
    const xcb_res_resource_id_spec_t all{XCB_NONE, XCB_NONE};
    std::unique_ptr<xcb_res_query_resource_bytes_reply_t, decltype(&std::free)> bytes(
        xcb_res_query_resource_bytes_reply(c, xcb_res_query_resource_bytes(c, 0, 1, &all), nullptr),
        &std::free);
    for (auto it = xcb_res_query_resource_bytes_sizes_iterator(bytes.get()); bytes && it.rem;
         xcb_res_resource_size_value_next(&it)) {
        // The resource named first, then what it holds.
        const auto& [id, bytesHeld, references, uses] = it.data->size;
        if (id.type == type->atom) {
            contexts.push_back(id.resource);
        }
    }
    return contexts;
}

// Another client ends the recording (RECORD sends its end of data) while
// the pointer moves, when the sampler connection rests; the watch says so
// once and turns to raw motion for devices and XTest, and to the pointer
// tick for warps. Each is shown alone: the one not under test waits an hour.
struct Ending {
    const char* name;
    XcbWatchTiming timing;
    bool warp;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class RecordEnded : public testing::TestWithParam<Ending> {};

TEST_P(RecordEnded, MotionIsSeenWithoutItAndTheEndIsSaidOnce) {
    XvfbServer server(640, 480, 24);
    XTestClient client(server.Display());
    constexpr TColor kLeft = 0x0000C000, kRight = 0x00C000C0;
    client.CreateColouredWindow(20, 400, 60, 60, kLeft);
    client.CreateColouredWindow(80, 400, 60, 60, kRight);
    client.MovePointer(50, 430);
    Sampler sampler(server.Display(), GetParam().timing);
    ASSERT_TRUE(sampler.Rests());
    const std::vector<std::uint32_t> contexts = RecordContexts(client.Connection());
    ASSERT_EQ(contexts.size(), 1u);

    CapturedStandardError errors;
    // Ended while the pointer moves: right after a motion's pass.
    EXPECT_TRUE(sampler.Shows(
        [&] {
            client.MovePointer(110, 430);
            std::this_thread::sleep_for(3ms);
            xcb_record_disable_context(client.Connection(), contexts.front());
            client.Sync();
        },
        [] { return kRight; }));
    ASSERT_TRUE(sampler.Rests());
    for (int round = 0; round < 2; ++round) {
        for (const auto& [x, colour] : {std::pair{50, kLeft}, std::pair{110, kRight}}) {
            EXPECT_TRUE(sampler.Shows(
                [&, x = x] {
                    if (GetParam().warp) {
                        client.WarpPointer(x, 430);
                    } else {
                        client.MovePointer(x, 430);
                    }
                },
                [colour = colour] { return colour; }))
                << "round " << round << ", x " << x;
            ASSERT_TRUE(sampler.Rests());
        }
    }
    const std::string said = errors.Text();
    std::size_t lines = 0;
    for (std::size_t at = said.find("stopped recording"); at != std::string::npos;
         at = said.find("stopped recording", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1u) << said;
}

INSTANTIATE_TEST_SUITE_P(Motion, RecordEnded,
                         testing::Values(Ending{"XTest", {kNever, kNever}, false},
                                         Ending{"Warp", {kNever, 16ms}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With every client slot taken, the loop waits for the next attempt instead
// of turning through passes that read nothing, and reads once a slot is free.
TEST(RefusedConnection, TheLoopRestsUntilTheNextAttempt) {
    XvfbServer server(320, 240, 24, {"-maxclients", "64"});
    XTestClient client(server.Display());
    client.SetRootColour(0x00FF0000);
    std::vector<std::unique_ptr<XTestClient>> takenSlots;
    try {
        for (;;) {
            takenSlots.push_back(std::make_unique<XTestClient>(server.Display()));
        }
    } catch (const std::runtime_error&) {
        // every slot is taken
    }
    Sampler sampler(server.Display(), {kNever, 16ms});
    Sampler::RunFor(2500ms);
    // Attempts at once, after 0.1 s, then each second, each woken by its timer.
    EXPECT_LE(sampler.Passes(), 6);
    EXPECT_GE(sampler.Passes(), 3);
    EXPECT_EQ(Sampler::Shown(), ColorToCode(CLR_INVALID));

    takenSlots.pop_back();
    EXPECT_TRUE(sampler.Shows([] {}, [] { return TColor{0x00FF0000}; }));
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The window never reaches the servers under test, and its caret stands still.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication application;
    Application->Initialize();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    Application->SetTitle("Kulvet");
    const int status = RUN_ALL_TESTS();
    Application->Finalize();
    return status;
}
