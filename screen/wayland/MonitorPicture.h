#pragma once

#include <spa/param/video/raw.h>

#include <cstdint>
#include <optional>

#include "colour/Color.h"

struct pw_buffer;
struct spa_buffer;

// One shared monitor's picture and pointer, kept from the buffers of its
// PipeWire stream. It makes no PipeWire call: the stream hands it each
// buffer it dequeues and queues back whatever it is given back, so it can be
// driven by hand-built buffers in tests.
//
// The newest full frame stays checked out of the stream and is read in
// place from its mapping; it goes back when a newer frame arrives or the
// format changes. Every other buffer (size 0, a corrupted chunk or header, no
// mapped data) only carries the pointer and goes back at once.
class MonitorPicture final {
public:
    // The negotiated format; nothing while none is (or after it was cleared).
    struct Format {
        spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
        std::uint32_t width = 0, height = 0;
    };
    // Returns the frame held under the old format, to queue back (or null).
    [[nodiscard]] pw_buffer* SetFormat(const std::optional<Format>& format);

    // Takes a dequeued buffer's frame and pointer; returns the buffer to
    // queue back now (this one, or the frame it replaces), or null.
    [[nodiscard]] pw_buffer* Take(pw_buffer* buffer);
    // Gives up the held frame (the stream is going); queue it back if not null.
    [[nodiscard]] pw_buffer* Release();
    // The stream is freeing this buffer: it is no longer read, nor given back.
    void Forget(const pw_buffer* buffer);

    // The visible picture's size in device pixels: the held frame's, else the
    // negotiated one (a stream that sends only the pointer still says where
    // it is), else 0 × 0.
    std::int64_t Width() const;
    std::int64_t Height() const;
    // The pixel at device pixel (x, y) of the visible picture, or CLR_INVALID.
    TColor Pixel(std::int64_t x, std::int64_t y) const;

    // The pointer's hot spot in device pixels of the visible picture, when the
    // newest cursor metadata puts it there.
    struct Cursor {
        std::int64_t x = 0, y = 0;
        std::uint64_t serial = 0;  // grows with every report that moved it
    };
    std::optional<Cursor> PointerInside() const;

    // Buffers taken so far: the picture or the pointer can only have changed
    // when this has grown.
    std::uint64_t BuffersTaken() const { return buffersTaken_; }
    // Of those, the full frames (for the benchmark).
    std::uint64_t FramesTaken() const { return framesTaken_; }

private:
    struct Frame {
        pw_buffer* buffer = nullptr;
        const std::uint8_t* first = nullptr;  // the visible region's top-left pixel
        std::int64_t stride = 0, width = 0, height = 0;
    };
    std::optional<Frame> ReadableFrame(pw_buffer* buffer) const;
    void TakeCursor(const spa_buffer& buffer);

    std::optional<Format> format_;
    int red_ = 0, green_ = 0, blue_ = 0;  // byte offsets in a pixel of the format
    Frame frame_;
    bool cursorReported_ = false;
    std::int64_t cursorX_ = 0, cursorY_ = 0;
    std::uint64_t cursorSerial_ = 0;
    std::uint64_t buffersTaken_ = 0;
    std::uint64_t framesTaken_ = 0;
};

// Every report of a cursor anywhere draws its serial from here, so the newest
// report among several monitors is known.
std::uint64_t NextCursorSerial();
