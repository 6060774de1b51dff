// The PipeWire side of the Wayland reader against real PipeWire, without a
// compositor: stand-in producers on the private PipeWire of a small session
// (run-in-session with KULVET_SESSION=pipewire) send frames and pointer-only
// buffers as a compositor with a hardware cursor does, and PipeWireMonitors
// reads them in this process, on this thread's Qt event loop, as the program does.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "StandInProducer.h"
#include "screen/wayland/PipeWireMonitors.h"

namespace {

using namespace std::chrono_literals;

// The pixel at (x, y) of every test picture; `shade` tells pictures apart.
TColor Painted(int x, int y, int shade = 0) {
    return PackColor(static_cast<unsigned>(x * 3 + 1) & 0xFF,
                     static_cast<unsigned>(y * 5 + 2) & 0xFF,
                     static_cast<unsigned>(0x40 + shade) & 0xFF);
}
StandInProducer::Painter Shade(int shade) {
    return [shade](int x, int y) { return Painted(x, y, shade); };
}

// Serves the event loop until `done` holds, or 10 s (generous: the machine
// may be loaded) have passed; says whether it held.
template <typename Condition>
bool SpinUntil(Condition done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Sends a pointer-only buffer as soon as the producer has one free (it gets
// its buffers back one for each buffer it sends): Yes, or Busy when the one
// it reached was still checked out by the reader.
StandInProducer::Sent SendPointerSoon(StandInProducer& producer, int x, int y) {
    StandInProducer::Sent sent = StandInProducer::Sent::NoBuffer;
    SpinUntil([&] {
        sent = producer.SendPointer(x, y);
        return sent != StandInProducer::Sent::NoBuffer;
    });
    return sent;
}

// PipeWireMonitors on a connection of its own, and what it reported.
struct Reader {
    struct Ended {
        std::size_t monitor;
        PipeWireMonitors::StreamEnd end;
        std::string reason;
    };
    std::vector<Ended> ended;
    int failures = 0;
    PipeWireMonitors::Failure failure{};
    std::string failureReason;
    std::unique_ptr<PipeWireMonitors> monitors;

    explicit Reader(const std::vector<std::uint32_t>& nodes) {
        std::vector<SharedMonitor> shared;
        for (const std::uint32_t node : nodes) {
            shared.push_back(SharedMonitor{node});
        }
        PipeWireMonitors::Handlers handlers;
        handlers.onStreamEnded = [this](std::size_t monitor, PipeWireMonitors::StreamEnd end,
                                        const std::string& reason) {
            ended.push_back({monitor, end, reason});
        };
        handlers.onFailure = [this](PipeWireMonitors::Failure f, const std::string& reason) {
            ++failures;
            failure = f;
            failureReason = reason;
        };
        monitors = std::make_unique<PipeWireMonitors>(ConnectToPipeWire(), shared, handlers);
    }

    // What a pass reads: the pixel under the pointer, or CLR_INVALID.
    TColor UnderPointer() const {
        TPoint p;
        return monitors->CursorPos(p) ? monitors->Pixel(p.x, p.y) : CLR_INVALID;
    }
};

// A producer whose stream has reached the reader and sent its first frame.
struct Linked {
    std::unique_ptr<StandInProducer> producer;
    std::uint32_t node = 0;
};

class PipeWireStream : public testing::Test {
protected:
    // Producers of the given sizes, linked to one reader once it connects.
    std::vector<Linked> Producers(const std::vector<std::pair<int, int>>& sizes) {
        std::vector<Linked> linked;
        for (const auto& [width, height] : sizes) {
            Linked l;
            l.producer = std::make_unique<StandInProducer>(width, height);
            l.node = l.producer->Node();
            EXPECT_NE(l.node, 0u) << "the stand-in producer never got a node";
            linked.push_back(std::move(l));
        }
        return linked;
    }
    static std::vector<std::uint32_t> Nodes(const std::vector<Linked>& linked) {
        std::vector<std::uint32_t> nodes;
        for (const Linked& l : linked) {
            nodes.push_back(l.node);
        }
        return nodes;
    }
    // Sends a frame until it goes out and the reader shows its pixel under the
    // pointer; a frame sent while the link is still settling may be lost, so
    // one unseen for a second is sent again (never more often: the tests
    // know which frame the reader holds).
    static bool ShowFrame(StandInProducer& producer, Reader& reader, int shade, int x, int y) {
        bool sent = false;
        QElapsedTimer sinceSent;
        return SpinUntil([&] {
            if ((!sent || sinceSent.elapsed() > 1000) && producer.Streaming() &&
                producer.SendFrame(Shade(shade), x, y) == StandInProducer::Sent::Yes) {
                sent = true;
                sinceSent.start();
            }
            return reader.UnderPointer() == Painted(x, y, shade);
        });
    }
};

constexpr TColor kScribbled = 0x00123456;

// Pools the link may settle on: the reader asks for 3 to 8 buffers.
struct PoolCase {
    StandInProducer::Pool offered;
    int negotiated;
};
const PoolCase kPools[] = {
    {StandInProducer::kMutterPool, 4},
    {{3, 3, 3}, 3},
    {{8, 8, 16}, 8},
};

// After a frame only the pointer moves, each move a pointer-only buffer
// (a hardware cursor over a still picture): every position reads that
// frame's pixel and the producer never finds a buffer busy. The frame is read
// in place until pool - 2 buffers have come after it, then from a copy (the
// pool's memory painted over afterwards does not show).
TEST_F(PipeWireStream, PointerOnlyBuffersAfterAFrameReadThatFrame) {
    for (const PoolCase& pool : kPools) {
        SCOPED_TRACE(testing::Message() << "pool of " << pool.negotiated);
        Linked linked;
        linked.producer =
            std::make_unique<StandInProducer>(64, 48, SPA_VIDEO_FORMAT_BGRx, pool.offered);
        linked.node = linked.producer->Node();
        ASSERT_NE(linked.node, 0u);
        StandInProducer& producer = *linked.producer;
        Reader reader({linked.node});
        ASSERT_TRUE(reader.monitors->Connected());
        // Two still pictures in turn, each under the moving pointer.
        for (int shade = 0; shade < 2; ++shade) {
            SCOPED_TRACE(testing::Message() << "picture " << shade);
            ASSERT_TRUE(ShowFrame(producer, reader, shade, 5, 5));
            ASSERT_EQ(producer.PoolSize(), pool.negotiated);
            EXPECT_TRUE(producer.BuffersCarryBusy());
            EXPECT_TRUE(producer.LastFrameHeld());
            for (int step = 1; step <= 20; ++step) {
                const int x = (step * 7 + shade) % 64, y = (step * 5) % 48;
                SCOPED_TRACE(testing::Message() << "move " << step << " to " << x << ", " << y);
                ASSERT_EQ(SendPointerSoon(producer, x, y), StandInProducer::Sent::Yes);
                ASSERT_TRUE(SpinUntil([&] {
                    return reader.UnderPointer() == Painted(x, y, shade);
                })) << std::hex
                    << reader.UnderPointer();
                EXPECT_EQ(producer.LastFrameHeld(), step < pool.negotiated - 2);
                if (step == pool.negotiated - 2 && !producer.LastFrameHeld()) {
                    producer.Scribble(kScribbled);  // let go: what it reads now is its own
                }
            }
        }
        EXPECT_EQ(producer.BusyRefusals(), 0);
    }
}

// Frames that keep coming, with fewer pointer-only buffers between them than
// make the reader let a frame go: each frame is read in place and never
// copied (the pool's memory painted over shows under the pointer).
TEST_F(PipeWireStream, FramesThatKeepComingAreReadInPlace) {
    auto producers = Producers({{64, 48}});
    Reader reader(Nodes(producers));
    StandInProducer& producer = *producers[0].producer;
    ASSERT_TRUE(ShowFrame(producer, reader, 0, 1, 1));
    const int between = producer.PoolSize() - 3;
    ASSERT_GE(between, 1);
    for (int shade = 1; shade <= 20; ++shade) {
        SCOPED_TRACE(testing::Message() << "frame " << shade);
        ASSERT_TRUE(ShowFrame(producer, reader, shade, shade, shade));
        for (int move = 1; move <= between; ++move) {
            ASSERT_EQ(SendPointerSoon(producer, shade + move, shade), StandInProducer::Sent::Yes);
            ASSERT_TRUE(SpinUntil(
                [&] { return reader.UnderPointer() == Painted(shade + move, shade, shade); }));
            EXPECT_TRUE(producer.LastFrameHeld());
        }
    }
    producer.Scribble(kScribbled);
    EXPECT_EQ(reader.UnderPointer(), kScribbled);
    EXPECT_EQ(producer.BusyRefusals(), 0);
}

// Another monitor's repaint sends this monitor's stream a pointer-only
// buffer just before this monitor's own frame, as mutter 50 does: the frame
// still goes out and reads, which mutter's cap on the rate (its refresh rate,
// unless the consumer asks for none) would hold back as too early, each
// time. Many times in a row, as with monitors that repaint in step.
TEST_F(PipeWireStream, AFrameRightAfterAPointerOnlyBufferIsNotHeldBack) {
    auto producers = Producers({{64, 48}});
    Reader reader(Nodes(producers));
    StandInProducer& producer = *producers[0].producer;
    ASSERT_TRUE(ShowFrame(producer, reader, 0, 1, 1));
    for (int shade = 1; shade <= 10; ++shade) {
        SCOPED_TRACE(testing::Message() << "frame " << shade);
        ASSERT_EQ(SendPointerSoon(producer, shade, 2), StandInProducer::Sent::Yes);
        ASSERT_TRUE(
            SpinUntil([&] { return reader.UnderPointer() == Painted(shade, 2, shade - 1); }));
        StandInProducer::Sent sent = StandInProducer::Sent::NoBuffer;
        SpinUntil([&] {
            sent = producer.SendFrameUnlessTooEarly(Shade(shade), shade, 2);
            return sent != StandInProducer::Sent::NoBuffer;
        });
        ASSERT_EQ(sent, StandInProducer::Sent::Yes);
        EXPECT_TRUE(SpinUntil([&] { return reader.UnderPointer() == Painted(shade, 2, shade); }));
    }
}

// Frames that keep coming under a pointer still for a second (a video under
// a resting pointer): the stream asks its producer for ten frames a second at
// most, the frame read stays readable throughout, and the first move asks for
// no cap again. Frames are offered 60 times a second and go out when the
// producer's cap lets them, as mutter sends them.
TEST_F(PipeWireStream, AStillPointerAsksTheProducerForTenFramesASecond) {
    auto producers = Producers({{64, 48}});
    Reader reader(Nodes(producers));
    StandInProducer& producer = *producers[0].producer;
    ASSERT_TRUE(ShowFrame(producer, reader, 1, 5, 5));
    EXPECT_FALSE(reader.monitors->Resting());
    EXPECT_EQ(producer.NegotiatedMaxRate().num, 0u);
    QElapsedTimer sinceOffer;
    sinceOffer.start();
    // One frame offered at each refresh: whether it went out.
    const auto offerAtRefresh = [&](int x, int y) {
        if (sinceOffer.elapsed() < 16) {
            return false;
        }
        sinceOffer.start();
        return producer.SendFrameUnlessTooEarly(Shade(1), x, y) == StandInProducer::Sent::Yes;
    };
    // Offers frames for `time`; how many went out, and whether every pass
    // read the frame's pixel.
    const auto offerFrames = [&](std::chrono::milliseconds time, int x, int y) {
        int sent = 0;
        bool read = true;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < time.count()) {
            sent += offerAtRefresh(x, y) ? 1 : 0;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            read = read && reader.UnderPointer() == Painted(x, y, 1);
        }
        return std::make_pair(sent, read);
    };
    const auto [beforeRest, readBefore] = offerFrames(700ms, 5, 5);
    EXPECT_TRUE(readBefore);
    EXPECT_FALSE(reader.monitors->Resting());
    EXPECT_GT(beforeRest, 30) << "frames went out capped before the pointer rested";
    ASSERT_TRUE(SpinUntil([&] {
        offerAtRefresh(5, 5);
        return producer.NegotiatedMaxRate().num == 10 && producer.Streaming();
    })) << "resting "
        << reader.monitors->Resting() << ", cap " << producer.NegotiatedMaxRate().num
        << ", streaming " << producer.Streaming();
    EXPECT_TRUE(reader.monitors->Resting());
    const auto [resting, readResting] = offerFrames(1000ms, 5, 5);
    EXPECT_TRUE(readResting) << "the frame read went while the link negotiated the cap";
    EXPECT_GE(resting, 5);
    EXPECT_LE(resting, 12);

    ASSERT_EQ(SendPointerSoon(producer, 9, 7), StandInProducer::Sent::Yes);
    ASSERT_TRUE(SpinUntil([&] { return reader.UnderPointer() == Painted(9, 7, 1); }));
    EXPECT_FALSE(reader.monitors->Resting());
    ASSERT_TRUE(
        SpinUntil([&] { return producer.NegotiatedMaxRate().num == 0 && producer.Streaming(); }));
    const auto [moving, readMoving] = offerFrames(500ms, 9, 7);
    EXPECT_TRUE(readMoving);
    EXPECT_GT(moving, 20) << "frames still went out capped after the pointer moved";
    EXPECT_EQ(reader.failures, 0) << reader.failureReason;
}

// Pictures that do not keep coming never rest: a share of two monitors
// (under a cap, mutter 50 holds one monitor's frames back after the
// pointer-only buffers the other's repaints send its stream), and a still
// picture that changes twice a second (a caret) under a still pointer, whose
// first move out of the rest a cap would only slow.
TEST_F(PipeWireStream, OnlyFramesThatKeepComingOnOneMonitorRest) {
    {
        SCOPED_TRACE("two monitors");
        auto producers = Producers({{64, 48}, {40, 30}});
        Reader reader(Nodes(producers));
        ASSERT_TRUE(ShowFrame(*producers[0].producer, reader, 2, 10, 10));
        ASSERT_TRUE(ShowFrame(*producers[1].producer, reader, 3, 20, 20));
        QElapsedTimer clock;
        clock.start();
        for (int refresh = 1; clock.elapsed() < 1600; ++refresh) {
            while (clock.elapsed() < refresh * 16) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            }
            producers[0].producer->SendFrameUnlessTooEarly(Shade(2), 10, 10);
        }
        EXPECT_FALSE(reader.monitors->Resting());
        EXPECT_EQ(producers[0].producer->NegotiatedMaxRate().num, 0u);
        EXPECT_EQ(producers[1].producer->NegotiatedMaxRate().num, 0u);
    }
    {
        SCOPED_TRACE("a caret blinking");
        auto producers = Producers({{64, 48}});
        Reader reader(Nodes(producers));
        StandInProducer& producer = *producers[0].producer;
        ASSERT_TRUE(ShowFrame(producer, reader, 5, 10, 10));  // the pointer comes
        QElapsedTimer clock;
        clock.start();
        // The burst a move brings (the program's window repainting, 300 ms),
        // then the caret: its first blink once the pointer has been still for
        // a second, while the burst's frames are still less than a second old.
        for (int frame = 0; frame < 30; ++frame) {
            while (clock.elapsed() < frame * 10) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            }
            ASSERT_TRUE(ShowFrame(producer, reader, 4 + frame % 2, 10, 10));
        }
        for (const int blink : {1100, 1600, 2100, 2600}) {
            while (clock.elapsed() < blink) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            ASSERT_TRUE(ShowFrame(producer, reader, 4 + blink % 2, 10, 10));
            EXPECT_FALSE(reader.monitors->Resting()) << "at " << blink << " ms";
        }
        EXPECT_FALSE(reader.monitors->Resting());
        EXPECT_EQ(producer.NegotiatedMaxRate().num, 0u);
    }
}

// A producer that insists on a cap of its own still streams.
TEST_F(PipeWireStream, AProducerThatInsistsOnACapStillStreams) {
    StandInProducer producer(64, 48, SPA_VIDEO_FORMAT_BGRx, StandInProducer::kMutterPool, true);
    const std::uint32_t node = producer.Node();
    ASSERT_NE(node, 0u);
    Reader reader({node});
    EXPECT_TRUE(ShowFrame(producer, reader, 3, 7, 7));
    EXPECT_EQ(reader.failures, 0) << reader.failureReason;
}

// A monitor's mode changes: the link negotiates the new size, and the new
// frames read at it; points of the old size outside the new one read the
// failure value.
TEST_F(PipeWireStream, ARenegotiatedSizeReadsTheNewFrames) {
    auto producers = Producers({{64, 48}});
    Reader reader(Nodes(producers));
    StandInProducer& producer = *producers[0].producer;
    ASSERT_TRUE(ShowFrame(producer, reader, 0, 60, 40));
    TPoint old;
    ASSERT_TRUE(reader.monitors->CursorPos(old));
    producer.Resize(32, 24);
    ASSERT_TRUE(SpinUntil([&] { return producer.Negotiated(32, 24); }));
    ASSERT_TRUE(ShowFrame(producer, reader, 5, 31, 23));
    EXPECT_EQ(reader.monitors->Pixel(old.x, old.y), CLR_INVALID);
    producer.Resize(80, 60);
    ASSERT_TRUE(SpinUntil([&] { return producer.Negotiated(80, 60); }));
    ASSERT_TRUE(ShowFrame(producer, reader, 6, 79, 59));
    EXPECT_TRUE(reader.ended.empty());
    EXPECT_EQ(reader.failures, 0);
}

// A producer whose only format the reader cannot take: that monitor's stream
// fails for good, said once; the other monitor reads on; when the failed one
// is all there is, the share is unreadable, not lost.
TEST_F(PipeWireStream, AnUnnegotiableFormatIsFinalForThatMonitor) {
    StandInProducer unreadable(64, 48, SPA_VIDEO_FORMAT_NV12);
    auto producers = Producers({{64, 48}});
    const std::uint32_t unreadableNode = unreadable.Node();
    ASSERT_NE(unreadableNode, 0u);
    {
        Reader reader({unreadableNode, producers[0].node});
        ASSERT_TRUE(SpinUntil([&] { return !reader.ended.empty(); }));
        EXPECT_EQ(reader.ended[0].monitor, 0u);
        EXPECT_EQ(reader.ended[0].end, PipeWireMonitors::StreamEnd::Failed);
        EXPECT_FALSE(reader.monitors->Reading(0));
        ASSERT_TRUE(ShowFrame(*producers[0].producer, reader, 1, 7, 7));
        EXPECT_EQ(reader.failures, 0);
        EXPECT_EQ(reader.monitors->StreamsLeft(), 1u);
    }
    Reader alone({unreadableNode});
    ASSERT_TRUE(SpinUntil([&] { return alone.failures > 0; }));
    EXPECT_EQ(alone.failure, PipeWireMonitors::Failure::NoStreamReadable);
    ASSERT_EQ(alone.ended.size(), 1u);
    EXPECT_EQ(alone.ended[0].end, PipeWireMonitors::StreamEnd::Failed);
}

// A monitor unplugged: its stream ends, the other monitor reads on, points
// on the gone one read the failure value; when the last ends the share is
// over and said so once.
TEST_F(PipeWireStream, AStreamThatEndsLeavesTheOthersReading) {
    auto producers = Producers({{64, 48}, {40, 30}});
    Reader reader(Nodes(producers));
    ASSERT_TRUE(ShowFrame(*producers[0].producer, reader, 2, 10, 10));
    TPoint onFirst;
    ASSERT_TRUE(reader.monitors->CursorPos(onFirst));
    ASSERT_TRUE(ShowFrame(*producers[1].producer, reader, 3, 20, 20));

    producers[0].producer->End();
    ASSERT_TRUE(SpinUntil([&] { return !reader.ended.empty(); }));
    EXPECT_EQ(reader.ended[0].monitor, 0u);
    EXPECT_EQ(reader.ended[0].end, PipeWireMonitors::StreamEnd::Gone);
    EXPECT_EQ(reader.monitors->Pixel(onFirst.x, onFirst.y), CLR_INVALID);
    EXPECT_TRUE(reader.monitors->Reading(1)) << reader.ended.back().reason;
    EXPECT_EQ(reader.failures, 0) << reader.failureReason;
    ASSERT_TRUE(ShowFrame(*producers[1].producer, reader, 4, 39, 29));
    ASSERT_EQ(SendPointerSoon(*producers[1].producer, 0, 0), StandInProducer::Sent::Yes);
    EXPECT_TRUE(SpinUntil([&] { return reader.UnderPointer() == Painted(0, 0, 4); }));

    producers[1].producer->End();
    ASSERT_TRUE(SpinUntil([&] { return reader.failures > 0; }));
    EXPECT_EQ(reader.failure, PipeWireMonitors::Failure::NoStreamLeft);
    EXPECT_EQ(reader.failures, 1);
    ASSERT_EQ(reader.ended.size(), 2u);
    EXPECT_EQ(reader.ended[1].monitor, 1u);
    EXPECT_EQ(reader.UnderPointer(), CLR_INVALID);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
