#pragma once

#include <pipewire/pipewire.h>
#include <spa/param/video/raw.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "colour/Color.h"

// A screen-cast producer as a compositor runs one, standing in for it on the
// private PipeWire of a test session: an output pw_stream that drives its own
// graph, offers one fixed size and format, shares memfd buffers with header,
// crop and cursor metadata (and the busy metadata every stream buffer
// carries), and sends full frames and pointer-only buffers (chunk size 0) as
// a compositor with a hardware cursor does. Its PipeWire loop runs on a
// thread of its own; every call locks it.
class StandInProducer final {
public:
    // The buffers the producer's pool offers: the count it prefers, and the range it takes.
    struct Pool {
        int preferred, least, most;
    };
    static constexpr Pool kMutterPool{16, 2, 16};
    // `format` SPA_VIDEO_FORMAT_NV12 offers nothing a screen reader accepts.
    // The cap on the rate is 60 frames a second unless the consumer asks for
    // less, or for none where `capRequired` is false (mutter's offer).
    StandInProducer(std::uint32_t width, std::uint32_t height,
                    spa_video_format format = SPA_VIDEO_FORMAT_BGRx, Pool pool = kMutterPool,
                    bool capRequired = false);
    ~StandInProducer();
    StandInProducer(const StandInProducer&) = delete;
    StandInProducer& operator=(const StandInProducer&) = delete;

    // The node's id once PipeWire has registered it (what the portal hands
    // out), or 0 after `timeout`.
    std::uint32_t Node(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Whether a consumer is linked and the stream runs with buffers.
    bool Streaming();

    using Painter = std::function<TColor(int x, int y)>;
    // What one attempt to send gave.
    enum class Sent { Yes, Busy, NoBuffer, TooEarly };
    // A full frame painted by `paint`, the pointer's hot spot at (x, y).
    Sent SendFrame(const Painter& paint, int x, int y);
    // The same, skipped as mutter 50 skips a frame (TooEarly) when the buffer
    // before it, a pointer-only one too, went out within the interval of the
    // link's maximum frame rate.
    Sent SendFrameUnlessTooEarly(const Painter& paint, int x, int y);
    // A buffer that carries only the pointer (chunk size 0).
    Sent SendPointer(int x, int y);
    // Offers a new size: the link negotiates it again, as when a monitor's mode changes.
    void Resize(std::uint32_t width, std::uint32_t height);
    // Whether the link has settled on this size.
    bool Negotiated(std::uint32_t width, std::uint32_t height);
    // The cap on the rate the link settled on: 0/1 for none.
    spa_fraction NegotiatedMaxRate();
    // The stream goes, as a monitor's does when it is unplugged.
    void End();

    // Attempts refused because the buffer at the head of the queue was busy.
    int BusyRefusals() const { return busy_; }
    // Whether every buffer of the pool carries the busy metadata.
    bool BuffersCarryBusy() const { return buffers_ > 0 && buffersWithBusy_ == buffers_; }
    // The buffers the link settled on.
    int PoolSize();
    // Whether the consumer has the buffer of the last frame sent checked out
    // (its busy count), as a reader that reads it in place does.
    bool LastFrameHeld();
    // Paints every buffer of the pool in `colour` without sending any, even
    // one the consumer holds: a reader that still shows the frame read before
    // keeps a copy of it.
    void Scribble(TColor colour);

    // Called from PipeWire's loop only.
    void OnState(pw_stream_state state);
    void OnParam(std::uint32_t id, const spa_pod* param);
    void OnAddBuffer(pw_buffer& buffer);
    void OnRemoveBuffer(const pw_buffer& buffer);

private:
    Sent Send(const Painter* paint, int x, int y, bool capped = false);
    void OfferFormat();

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_stream* stream_ = nullptr;
    spa_hook listener_{};
    spa_video_format format_;
    Pool offered_;
    bool capRequired_;
    std::vector<pw_buffer*> pool_;
    const pw_buffer* lastFrame_ = nullptr;
    std::uint32_t width_, height_;  // offered
    std::uint32_t negotiatedWidth_ = 0, negotiatedHeight_ = 0;
    spa_fraction negotiatedMaxRate_{0, 1};  // 0/1: no cap
    std::optional<std::chrono::steady_clock::time_point> lastSent_;
    pw_stream_state state_ = PW_STREAM_STATE_UNCONNECTED;
    std::atomic<int> busy_{0};
    std::atomic<int> buffers_{0}, buffersWithBusy_{0};
    std::uint64_t sequence_ = 0;
};

// A plain connection to the session's PipeWire daemon, as the portal's
// OpenPipeWireRemote hands one out; -1 when it cannot be made.
int ConnectToPipeWire();
