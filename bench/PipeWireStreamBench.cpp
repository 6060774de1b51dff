// What the PipeWire side of the Wayland reader costs per buffer on a
// 3840 × 2160 monitor whose cursor is a hardware one (the pointer moves in
// pointer-only buffers, so whole frames are kept), against a stand-in producer
// on a private PipeWire (run by bench/wayland in a headless-pipewire session).
// Only the reader's own thread is measured: the producer paints on it too, but
// outside the measured turns of the event loop.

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

// Turns the event loop until the reader shows `expected` under the pointer;
// returns the reader thread's CPU spent, or a negative value after 10 s.
double TurnUntil(PipeWireMonitors& monitors, TColor expected) {
    const double start = ThreadCpuMs();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        TPoint p;
        if (monitors.CursorPos(p) && monitors.Pixel(p.x, p.y) == expected) {
            return ThreadCpuMs() - start;
        }
        if (clock.elapsed() > 10000) {
            return -1;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    constexpr int kWidth = 3840, kHeight = 2160, kFrames = 40, kMovesPerFrame = 3;
    constexpr int kWarmUp = 16;  // the pool's buffers are mapped and first touched in these
    StandInProducer producer(kWidth, kHeight);
    const std::uint32_t node = producer.Node();
    PipeWireMonitors monitors(ConnectToPipeWire(), {SharedMonitor{node}}, {});
    const long anonBefore = StatusKiB("RssAnon:");
    double frameMs = 0, pointerMs = 0;
    int frames = 0, moves = 0;
    for (int shade = 1; shade <= kFrames; ++shade) {
        const TColor colour = Colour(shade);
        // A frame, sent again until it goes out (the producer gets one buffer
        // back for each it sends).
        double spent = -1;
        for (int attempt = 0; attempt < 50 && spent < 0; ++attempt) {
            if (producer.SendFrame([colour](int, int) { return colour; }, 100, 100) ==
                StandInProducer::Sent::Yes) {
                spent = TurnUntil(monitors, colour);
            } else {
                TurnUntil(monitors, CLR_INVALID);  // a turn or two, not counted
            }
        }
        if (spent < 0) {
            std::fprintf(stderr, "frame %d was never read\n", shade);
            return 1;
        }
        if (shade > kWarmUp) {
            frameMs += spent;
            ++frames;
        }
        for (int move = 1; move <= kMovesPerFrame; ++move) {
            if (producer.SendPointer(100 + move * 500, 100 + move * 300) !=
                StandInProducer::Sent::Yes) {
                continue;
            }
            const double cost = TurnUntil(monitors, colour);
            if (cost >= 0) {
                pointerMs += cost;
                ++moves;
            }
        }
    }
    std::printf(
        "stand-in producer, %d x %d, hardware cursor (pointer-only buffers between frames)\n",
        kWidth, kHeight);
    std::printf("reader CPU per frame           %7.3f ms  (over %d frames, whole frame kept)\n",
                frames > 0 ? frameMs / frames : 0.0, frames);
    std::printf("reader CPU per pointer buffer  %7.3f ms  (over %d)\n",
                moves > 0 ? pointerMs / moves : 0.0, moves);
    std::printf("busy refusals                  %d\n", producer.BusyRefusals());
    std::printf("resident memory, anonymous     %ld -> %ld KiB (one frame is %d KiB)\n", anonBefore,
                StatusKiB("RssAnon:"), kWidth * kHeight * 4 / 1024);
    return 0;
}
