// What the live sampler costs and how quickly it follows the pointer, on an
// Xvfb of its own:
//   1. one sampler pass through our screen layer, against a bare X round trip
//      and the same three requests in raw XCB, interleaved in one run;
//   2. idle passes per second with the real window and message loop;
//   3. latency from an XTest pointer move to Edit4 showing the new code;
//   4. what the window adds to a pass that changes the colour: the live
//      swatch's new colour and the live code's new text, without the reads.

#include <xcb/xcb.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "components/qt/ControlPeer.h"
#include "SamplerReads.h"
#include "XTestClient.h"
#include "XvfbServer.h"
#include "colour/ColorCode.h"
#include "components/TApplication.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"
#include "screen/x11/XcbScreen.h"

namespace {

using Clock = std::chrono::steady_clock;

double Nanoseconds(Clock::duration d) {
    return std::chrono::duration<double, std::nano>(d).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

// Runs `body` `count` times; nanoseconds per run.
template <typename Body>
double TimePerRun(int count, Body body) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        body();
    return Nanoseconds(Clock::now() - start) / count;
}

void PassCost(const std::string& display) {
    xcb_connection_t* raw = xcb_connect(display.c_str(), nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(raw)).data->root;
    SetScreenBackend(std::make_unique<XcbScreen>(display));

    volatile std::uint32_t sink = 0;
    const auto roundTrip = [&] {
        std::free(xcb_get_input_focus_reply(raw, xcb_get_input_focus(raw), nullptr));
    };
    const auto rawPass = [&] {
        auto* pointer = xcb_query_pointer_reply(raw, xcb_query_pointer(raw, root), nullptr);
        const std::int16_t x = pointer->root_x, y = pointer->root_y;
        std::free(pointer);
        for (int i = 0; i < 2; ++i) {
            auto* image = xcb_get_image_reply(
                raw, xcb_get_image(raw, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0u), nullptr);
            sink = sink + *xcb_get_image_data(image);
            std::free(image);
        }
    };
    const auto ourPass = [&] { sink = sink + SamplerReads(); };

    // Interleaved blocks, so that a change in machine load falls on all three alike.
    std::vector<double> trips, raws, ours;
    for (int i = 0; i < 200; ++i) {
        ourPass();
        rawPass();
    }
    for (int block = 0; block < 41; ++block) {
        trips.push_back(TimePerRun(300, roundTrip));
        raws.push_back(TimePerRun(100, rawPass));
        ours.push_back(TimePerRun(100, ourPass));
    }
    const double trip = Median(trips), rawNs = Median(raws), ourNs = Median(ours);
    std::printf("sampler pass (ours)        %9.0f ns\n", ourNs);
    std::printf("raw XCB pass (3 requests)  %9.0f ns\n", rawNs);
    std::printf("bare round trip            %9.0f ns\n", trip);
    std::printf("raw pass / round trip      %9.2f\n", rawNs / trip);
    std::printf("our pass / raw pass        %9.3f\n", ourNs / rawNs);
    SetScreenBackend(nullptr);
    xcb_disconnect(raw);
}

void IdleRate(const std::string& display, double seconds) {
    SetScreenBackend(std::make_unique<XcbScreen>(display));
    Application->CreateForm(Form1);
    if (!QTest::qWaitForWindowExposed(QtWidget(Form1))) {
        std::fprintf(stderr, "the window was never shown\n");
    }
    long passes = 0;
    Application->OnIdle = [&passes](TObject* sender, bool& done) {
        ++passes;
        Form1->ApplicationIdle(sender, done);
    };
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    const auto start = Clock::now();
    loop.exec();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("idle passes per second     %9.0f  (%ld passes in %.1f s)\n", passes / elapsed,
                passes, elapsed);
    Application->DestroyForms();
    SetScreenBackend(nullptr);
}

void WindowShare() {
    Application->CreateForm(Form1);
    if (!QTest::qWaitForWindowExposed(QtWidget(Form1))) {
        std::fprintf(stderr, "the window was never shown\n");
    }
    Application->OnIdle = nullptr;  // only the writes below change the window
    const TColor colours[2] = {0x00204060, 0x00A0C0E0};
    const AnsiString codes[2] = {ColorToCode(colours[0]), ColorToCode(colours[1])};
    std::vector<double> blocks;
    int turn = 0;
    for (int block = 0; block < 41; ++block) {
        blocks.push_back(TimePerRun(500, [&] {
            turn ^= 1;
            Form1->Edit7->SetColor(colours[turn]);
            Form1->Edit4->SetText(codes[turn]);
        }));
        QApplication::processEvents();  // the repaints they asked for, outside the timing
    }
    std::printf("window's writes in a pass  %9.0f ns  (a changed swatch and code)\n",
                Median(blocks));
    Application->DestroyForms();
}

void MoveLatency(const std::string& display, int moves) {
    XTestClient client(display);
    // Two colours side by side; each move crosses to the other one.
    const TColor colours[2] = {0x00204060, 0x00A0C0E0};
    client.CreateColouredWindow(0, 400, 100, 60, colours[0]);
    client.CreateColouredWindow(100, 400, 100, 60, colours[1]);
    SetScreenBackend(std::make_unique<XcbScreen>(display));
    Application->CreateForm(Form1);
    if (!QTest::qWaitForWindowExposed(QtWidget(Form1))) {
        std::fprintf(stderr, "the window was never shown\n");
    }

    const AnsiString codes[2] = {ColorToCode(colours[0]), ColorToCode(colours[1])};
    std::atomic<int> target{-1};  // the colour the pointer was last moved onto
    std::atomic<bool> seen{false};
    std::atomic<Clock::rep> movedAt{0}, seenAt{0};
    Application->OnIdle = [&](TObject* sender, bool& done) {
        Form1->ApplicationIdle(sender, done);
        const int t = target.load();
        if (t >= 0 && !seen.load() && Form1->Edit4->Text() == codes[t]) {
            seenAt = Clock::now().time_since_epoch().count();
            seen = true;
        }
    };

    std::vector<double> latencies;
    std::atomic<bool> finished{false};
    std::thread mover([&] {
        XTestClient own(display);  // the mover's own connection, as a real mouse is another client
        std::mt19937 random(7);
        for (int i = 0; i < moves; ++i) {
            const int side = i % 2;
            seen = false;
            movedAt = Clock::now().time_since_epoch().count();
            target = side;
            own.MovePointer(side * 100 + 20 + static_cast<int>(random() % 60),
                            410 + static_cast<int>(random() % 40));
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            // Poll gently: a spinning thread would take the core that Xvfb or the loop needs.
            while (!seen.load() && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            if (seen.load()) {
                latencies.push_back(Nanoseconds(Clock::duration(seenAt.load() - movedAt.load())));
            }
            target = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 8));
        }
        finished = true;
    });
    while (!finished.load()) {
        QEventLoop loop;  // the real loop, so the idle event runs as in the program
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    mover.join();
    std::printf("move to Edit4 latency      median %.0f us, p99 %.0f us, over %zu moves\n",
                Median(latencies) / 1000, Percentile(latencies, 0.99) / 1000, latencies.size());
    Application->DestroyForms();
    SetScreenBackend(nullptr);
}

}  // namespace

int main() {
    XvfbServer server(640, 480, 24);
    qputenv("DISPLAY", server.Display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::printf("Kulvet sampler benchmark on Xvfb %s\n\n", server.Display().c_str());
    PassCost(server.Display());
    TApplication application;
    Application->Initialize();
    Application->SetTitle("Kulvet");
    IdleRate(server.Display(), 3.0);
    WindowShare();
    MoveLatency(server.Display(), 300);
    Application->Finalize();
    return 0;
}
