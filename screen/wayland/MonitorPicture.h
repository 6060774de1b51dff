#pragma once

#include <spa/param/video/raw.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "colour/Color.h"

struct pw_buffer;
struct spa_buffer;

// One shared monitor's picture and pointer, kept from the buffers of its
// PipeWire stream. It makes no PipeWire call: the stream hands it the buffers
// it dequeues and queues back the ones it is given back, so it can be driven
// by hand-built buffers in tests.
//
// The newest full frame is read in place: its buffer stays checked out until
// a newer frame arrives, then goes back at once. Every other buffer (the
// older frames of one callback, and those that carry only the pointer: size
// 0, a corrupted chunk or header, no mapped data) goes back at once.
//
// A buffer kept checked out is busy, and a producer that reaches it in its
// queue of free buffers skips an update. Each buffer it sends puts the one
// sent before at the tail of that queue, behind the others of the pool, so
// with a pool of n the n-th buffer sent after the frame is the first that can
// take its buffer. So once n - 2 buffers have come since the frame (the
// pointer moving over a still picture), the frame is copied once into memory
// of the picture's own (kept for the stream's size) and its buffer goes back,
// early enough to have left the stream's own queue before it comes round;
// reads use the copy until the next frame. Frames that keep coming are never
// copied.
class MonitorPicture final {
public:
    // The negotiated format; nothing while none is (or after it was cleared).
    struct Format {
        spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
        std::uint32_t width = 0, height = 0;
    };
    // Whether pictures in this format can be read.
    static bool Reads(spa_video_format format);
    // A format of another size or byte order, or none, forgets the frame kept
    // under the old one; the same one again keeps it, as a copy. Returns the
    // buffer held for it, to queue back (or null).
    [[nodiscard]] pw_buffer* SetFormat(const std::optional<Format>& format);

    // The stream's pool grew by one buffer.
    void BufferAdded();
    // The stream is freeing this buffer: it is no longer read, nor given
    // back; the frame it held stays readable as a copy.
    void BufferRemoved(const pw_buffer* buffer);

    // Takes the frame and pointer of dequeued buffers, oldest first (what one
    // process callback dequeued), and writes to `giveBack` (room for count + 1)
    // the buffers to queue back now; returns how many.
    [[nodiscard]] std::size_t Take(pw_buffer* const* buffers, std::size_t count,
                                   pw_buffer** giveBack);
    // The stream is gone: nothing is read from now on, and the frame's buffer
    // goes with the stream's pool.
    void Clear();

    // The visible picture's size in device pixels: the newest frame's, else
    // the negotiated one (a stream that sends only the pointer still says
    // where it is), else 0 × 0.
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

private:
    struct Frame {
        const std::uint8_t* first = nullptr;  // the visible region's top-left pixel
        std::int64_t stride = 0, width = 0, height = 0;
    };
    std::optional<Frame> ReadableFrame(const pw_buffer& buffer) const;
    void TakeCursor(const spa_buffer& buffer);
    // Buffers that may come after the held frame before it must go back.
    std::size_t BuffersBeforeLettingGo() const;
    void CopyHeldFrame();

    std::optional<Format> format_;
    int red_ = 0, green_ = 0, blue_ = 0;  // byte offsets in a pixel of the format
    std::size_t pool_ = 0;                // the stream's buffers
    bool hasFrame_ = false;
    Frame frame_;                     // in the held buffer, or in copy_
    pw_buffer* held_ = nullptr;       // the buffer frame_ is read from, checked out
    std::size_t sinceHeld_ = 0;       // buffers taken since the held one
    std::vector<std::uint8_t> copy_;  // one frame, kept for the stream's size
    bool cursorReported_ = false;
    std::int64_t cursorX_ = 0, cursorY_ = 0;
    std::uint64_t cursorSerial_ = 0;
};

// Every report of a cursor anywhere draws its serial from here, so the newest
// report among several monitors is known.
std::uint64_t NextCursorSerial();
