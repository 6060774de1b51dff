// What the PipeWire side of the Wayland reader costs per buffer on a
// 3840 × 2160 monitor whose cursor is a hardware one (the pointer moves in
// pointer-only buffers between frames), against a stand-in producer
// on a private PipeWire (run by bench/wayland in a headless-pipewire session).
// Only the reader's own thread is measured: the producer paints on it too, but
// outside the measured turns of the event loop.

#include <sys/resource.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "StandInProducer.h"
#include "screen/wayland/PipeWireMonitors.h"

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

long StatusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field) + 1);
        }
    }
    return -1;
}

TColor Colour(int shade) {
    return PackColor(static_cast<unsigned>(shade * 37) & 0xFF, 0x80, 0x40);
}

// Turns the event loop until the reader shows `expected` under the pointer
// and has taken more than `taken` buffers; returns the reader thread's CPU
// spent, or a negative value after 10 s.
double TurnUntil(PipeWireMonitors& monitors, TColor expected, std::uint64_t taken) {
    const double start = ThreadCpuMs();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        TPoint p;
        if (monitors.BuffersTaken() > taken && monitors.CursorPos(p) &&
            monitors.Pixel(p.x, p.y) == expected) {
            return ThreadCpuMs() - start;
        }
        if (clock.elapsed() > 10000) {
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// One kind of traffic: `frames` frames, each followed by `moves` pointer-only
// buffers, measured on the reader's thread.
struct Traffic {
    const char* name;
    int frames, moves;
};
struct Cost {
    double frameMs = 0, pointerMs = 0;
    int frames = 0, pointers = 0, copies = 0;
};

// Sends the traffic and counts copies from outside: a frame whose buffer the
// reader no longer holds before a newer frame came was copied (the stream
// tests check that it reads on from that copy).
bool Run(StandInProducer& producer, PipeWireMonitors& monitors, const Traffic& traffic, int& shade,
         Cost& cost) {
    for (int f = 0; f < traffic.frames; ++f) {
        const TColor colour = Colour(++shade);
        // A frame, sent again until it goes out (the producer gets one buffer
        // back for each it sends).
        double spent = -1;
        for (int attempt = 0; attempt < 50 && spent < 0; ++attempt) {
            const std::uint64_t taken = monitors.BuffersTaken();
            if (producer.SendFrame([colour](int, int) { return colour; }, 100, 100) ==
                StandInProducer::Sent::Yes) {
                spent = TurnUntil(monitors, colour, taken);
            } else {
                TurnUntil(monitors, CLR_INVALID, taken);  // a turn or two, not counted
            }
        }
        if (spent < 0) {
            std::fprintf(stderr, "frame %d was never read\n", shade);
            return false;
        }
        cost.frameMs += spent;
        ++cost.frames;
        bool held = producer.LastFrameHeld();
        cost.copies += held ? 0 : 1;
        for (int move = 1; move <= traffic.moves; ++move) {
            // Each move is taken before the next is sent, as when the pointer
            // moves at the monitor's rate and the reader keeps up.
            const std::uint64_t taken = monitors.BuffersTaken();
            if (producer.SendPointer(100 + (move % 7) * 500, 100 + (move % 7) * 300) !=
                StandInProducer::Sent::Yes) {
                continue;
            }
            const double spentOnMove = TurnUntil(monitors, colour, taken);
            if (spentOnMove >= 0) {
                cost.pointerMs += spentOnMove;
                ++cost.pointers;
            }
            const bool stillHeld = producer.LastFrameHeld();
            cost.copies += held && !stillHeld ? 1 : 0;
            held = stillHeld;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes, should the session time out
    constexpr int kWidth = 3840, kHeight = 2160;
    StandInProducer producer(kWidth, kHeight);
    const std::uint32_t node = producer.Node();
    PipeWireMonitors monitors(ConnectToPipeWire(), {SharedMonitor{node}}, {});
    const long anonBefore = StatusKiB("RssAnon:");
    int shade = 0;
    Cost warmUp;
    // The pool's buffers are mapped and first touched in these, and the
    // reader's own copy of a frame once (its memory is taken then, once for
    // the stream).
    if (!Run(producer, monitors, {"warm-up", 8, 0}, shade, warmUp) ||
        !Run(producer, monitors, {"warm-up", 1, 3}, shade, warmUp)) {
        return 1;
    }
    std::printf(
        "stand-in producer, %d x %d, hardware cursor (pointer-only buffers between frames), "
        "pool of %d\n",
        kWidth, kHeight, producer.PoolSize());
    std::printf(
        "resident memory, anonymous     %ld KiB before, %ld KiB after warm-up "
        "(one frame is %d KiB)\n",
        anonBefore, StatusKiB("RssAnon:"), kWidth * kHeight * 4 / 1024);
    const Traffic traffics[] = {
        {"frames keep coming, 1 move between", 12, 1},
        {"still pictures, 3 moves on each", 12, 3},
        {"one still picture, 60 moves", 1, 60},
    };
    for (const Traffic& traffic : traffics) {
        Cost cost;
        const long faults = MinorFaults();
        if (!Run(producer, monitors, traffic, shade, cost)) {
            return 1;
        }
        std::printf("%s:\n", traffic.name);
        std::printf("  reader CPU per frame           %7.3f ms  (over %d frames)\n",
                    cost.frames > 0 ? cost.frameMs / cost.frames : 0.0, cost.frames);
        std::printf("  reader CPU per pointer buffer  %7.3f ms  (over %d)\n",
                    cost.pointers > 0 ? cost.pointerMs / cost.pointers : 0.0, cost.pointers);
        std::printf("  frames copied                  %d\n", cost.copies);
        std::printf("  page faults on the reader      %ld\n", MinorFaults() - faults);
        std::printf("  resident memory, anonymous     %ld KiB\n", StatusKiB("RssAnon:"));
    }
    std::printf("busy refusals                  %d\n", producer.BusyRefusals());
    return 0;
}
