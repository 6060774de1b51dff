// Start-up to the mapped window, and resident memory, of Kulvet against a
// bare Qt Widgets window with the same controls, style and font
// (StartupReference.cpp): both started in turn on one Xvfb of its own.
// Prints the medians and their ratios.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double milliseconds = 0;
    double cpuMilliseconds = 0;  // all its threads, up to the map: steadier on a busy machine
    long residentKiB = 0;
};

double CpuMilliseconds(pid_t pid) {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double nanoseconds = 0;
        if (schedstat >> nanoseconds) {
            total += nanoseconds / 1e6;
        }
    }
    return total;
}

long ResidentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return 0;
}

// Waits for a top-level window to be mapped; false after `seconds`.
bool WaitForMap(xcb_connection_t* x, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    pollfd readable{xcb_get_file_descriptor(x), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            std::free(event);
            if (mapped) {
                return true;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
    }
}

// Kulvet chooses the X11 platform itself; the bare window is told the same.
Run StartOnce(xcb_connection_t* x, const std::string& display, const char* program) {
    Run run;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        // No session bus: D-Bus would otherwise launch one for the display on
        // the first start (and write its address to a file), which both
        // programs would wait for at random.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
        if (std::string(program) == REFERENCE_BINARY) {
            setenv("QT_QPA_PLATFORM", "xcb", 1);
        }
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    if (WaitForMap(x, 20)) {
        run.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        run.cpuMilliseconds = CpuMilliseconds(pid);
        // What it holds once the first paint and the first turns of the loop are done.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        run.residentKiB = ResidentKiB(pid);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return run;
}

template <typename T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    // Another build of the program may be given to compare, such as an older one.
    const char* program = argc > 2 ? argv[2] : KULVET_BINARY;
    XvfbServer server(640, 480, 24);
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> x(
        xcb_connect(server.Display().c_str(), nullptr), xcb_disconnect);
    if (xcb_connection_has_error(x.get())) {
        std::fprintf(stderr, "cannot connect to %s\n", server.Display().c_str());
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x.get())).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.get(), root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x.get());

    std::vector<Run> bare, kulvet;
    StartOnce(x.get(), server.Display(), program);  // warms the page cache for both
    StartOnce(x.get(), server.Display(), REFERENCE_BINARY);
    for (int i = 0; i < runs; ++i) {
        bare.push_back(StartOnce(x.get(), server.Display(), REFERENCE_BINARY));
        kulvet.push_back(StartOnce(x.get(), server.Display(), program));
    }
    const auto median = [](const std::vector<Run>& r, auto field) {
        std::vector<double> v;
        for (const Run& run : r) {
            v.push_back(static_cast<double>(run.*field));
        }
        return Median(v);
    };
    std::printf("start-up to the mapped window, median of %d runs each (Xvfb %s, depth 24)\n", runs,
                server.Display().c_str());
    std::printf("                          wall clock    CPU time   resident memory\n");
    for (const auto& [name, r] :
         {std::pair{"bare Qt Widgets window", &bare}, {"Kulvet", &kulvet}}) {
        std::printf("  %-22s %9.1f ms %8.1f ms %11.0f KiB\n", name, median(*r, &Run::milliseconds),
                    median(*r, &Run::cpuMilliseconds), median(*r, &Run::residentKiB));
    }
    std::printf("  %-22s %9.3f    %8.3f    %11.3f\n", "Kulvet / bare",
                median(kulvet, &Run::milliseconds) / median(bare, &Run::milliseconds),
                median(kulvet, &Run::cpuMilliseconds) / median(bare, &Run::cpuMilliseconds),
                median(kulvet, &Run::residentKiB) / median(bare, &Run::residentKiB));
    return 0;
}
