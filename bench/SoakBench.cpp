// Soak: the program's window, sampler and message loop run for a given time
// on an Xvfb of their own while another client keeps moving the pointer over
// changing colours. Prints resident memory and the X resources the program
// holds at the start and at the end, the idle passes completed, and whether a
// Ctrl+C copy still works at the end. Fails when X resources grew or the
// copy did not arrive.
//
// Usage: soak_bench [seconds]   (default 600)

#include <unistd.h>
#include <xcb/res.h>

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "components/qt/ControlPeer.h"
#include "ChildProcess.h"
#include "XTestClient.h"
#include "XvfbServer.h"
#include "components/TApplication.h"
#include "editor/Unit1.h"
#include "screen/Screen.h"
#include "screen/x11/XcbScreen.h"

namespace {

using Clock = std::chrono::steady_clock;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// X resources (windows, pixmaps, GCs, fonts, ...) held by this process's connections.
long XResourcesHeld(xcb_connection_t* c) {
    xcb_res_client_id_spec_t wanted{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto* ids = xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &wanted), nullptr);
    if (ids == nullptr)
        return -1;
    long total = 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if (xcb_res_client_id_value_value_length(it.data) < 1 ||
            *xcb_res_client_id_value_value(it.data) != static_cast<std::uint32_t>(getpid())) {
            continue;
        }
        // The value starts with the client's id description, whose first field is its base XID.
        const std::uint32_t base =
            reinterpret_cast<const xcb_res_client_id_spec_t*>(it.data)->client;
        auto* resources = xcb_res_query_client_resources_reply(
            c, xcb_res_query_client_resources(c, base), nullptr);
        if (resources == nullptr)
            continue;
        for (auto r = xcb_res_query_client_resources_types_iterator(resources); r.rem;
             xcb_res_type_next(&r)) {
            total += r.data->count;
        }
        std::free(resources);
    }
    std::free(ids);
    return total;
}

void RunLoopFor(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600.0;
    XvfbServer server(640, 480, 24);
    const std::string display = server.Display();
    qputenv("DISPLAY", display.c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");

    TApplication application;
    Application->Initialize();
    Application->SetTitle("Kulvet");
    SetScreenBackend(std::make_unique<XcbScreen>());
    Application->CreateForm(Form1);
    if (!QTest::qWaitForWindowExposed(QtWidget(Form1))) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    Form1->Edit8->SetColor(0x00EFCDAB);
    Form1->NewClick(nullptr);  // Edit6 holds #ABCDEF, which the final copy must deliver

    std::atomic<long> passes{0};
    Application->OnIdle = [&passes](TObject* sender, bool& done) {
        ++passes;
        Form1->ApplicationIdle(sender, done);
    };

    XTestClient probe(display);
    std::atomic<bool> stop{false};
    std::thread mover([&] {
        XTestClient own(display);
        for (int i = 0; i < 6; ++i) {
            own.CreateColouredWindow(20 + 100 * i, 380, 90, 80,
                                     0x00102030u * static_cast<unsigned>(i + 1));
        }
        std::mt19937 random(11);
        auto nextColour = Clock::now();
        while (!stop.load()) {
            if (Clock::now() >= nextColour) {
                own.SetRootColour(random() & 0xFFFFFF);
                nextColour = Clock::now() + std::chrono::milliseconds(250);
            }
            own.MovePointer(static_cast<int>(random() % 640), static_cast<int>(random() % 480));
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
    // Warm up with the pointer moving: fonts, cursors, caches and first paints settle.
    RunLoopFor(3.0);
    const long rssStart = ResidentKiB();
    const long xStart = XResourcesHeld(probe.Connection());
    const long passesStart = passes.load();
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
        RunLoopFor(std::min(1.0, seconds));
    }
    stop = true;
    mover.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const long completed = passes.load() - passesStart;
    RunLoopFor(0.5);
    const long rssEnd = ResidentKiB();
    const long xEnd = XResourcesHeld(probe.Connection());

    // Responsive at the end: a real Ctrl+C through the X server reaches the window.
    std::atomic<bool> copied{false};
    std::thread typist([&] {
        RunCommand(display, "printf sentinel | xclip -selection clipboard -i >/dev/null 2>&1");
        RunCommand(display, "xdotool search --name '^Kulvet$' windowfocus --sync >/dev/null 2>&1");
        RunCommand(display, "xdotool key ctrl+c");
        for (int i = 0; i < 250 && !copied; ++i) {
            copied = RunCommand(display, "xclip -selection clipboard -o 2>/dev/null") == "#ABCDEF";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto typed = Clock::now();
    while (!copied && Clock::now() - typed < std::chrono::seconds(10)) {
        RunLoopFor(0.05);
    }
    typist.join();

    std::printf("soak                  %.1f s on Xvfb %s\n", elapsed, display.c_str());
    std::printf("idle passes           %ld (%.0f per second)\n", completed, completed / elapsed);
    std::printf("resident memory       %ld KiB at start, %ld KiB at end (%+ld KiB)\n", rssStart,
                rssEnd, rssEnd - rssStart);
    std::printf("X resources held      %ld at start, %ld at end\n", xStart, xEnd);
    std::printf("Ctrl+C at the end     %s\n", copied ? "copied #ABCDEF" : "NOTHING ARRIVED");

    Application->Finalize();
    const bool ok = copied && xEnd <= xStart && completed > 0;
    std::printf("%s\n", ok ? "soak passed" : "soak FAILED");
    return ok ? 0 : 1;
}
