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
// PipeWire stream. It makes no PipeWire call and reads no buffer after Take
// returns, so the stream gives every buffer back within the same callback:
// a buffer kept checked out stays busy, and a producer that reaches it skips
// an update. It can be driven by hand-built buffers in tests.
//
// What is kept of the newest frame is what a read can still need: the whole
// visible frame (one frame of memory, copied once for each call that brings
// frames, the newest of them only), as the pointer may move over it in
// buffers that carry only the pointer (a hardware cursor: size 0, a corrupted
// chunk or header, no mapped data). A stream that has moved the pointer in
// kSoftwareCursorFrames frames and never in a pointer-only buffer draws its
// cursor into the picture (every move is a new frame); then only a small box
// around the pointer is kept, until a pointer-only buffer comes after all.
class MonitorPicture final {
public:
    // The negotiated format; nothing while none is (or after it was cleared).
    struct Format {
        spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
        std::uint32_t width = 0, height = 0;
    };
    // Whether pictures in this format can be read.
    static bool Reads(spa_video_format format);
    // A new or cleared format forgets the frame kept under the old one.
    void SetFormat(const std::optional<Format>& format);

    // Takes the frame and pointer of dequeued buffers, oldest first (what one
    // process callback dequeued); none of them is read once this returns.
    void Take(const pw_buffer* const* buffers, std::size_t count);
    void Take(const pw_buffer& buffer) {
        const pw_buffer* one = &buffer;
        Take(&one, 1);
    }
    // The stream is gone: nothing is read from now on.
    void Clear();

    // The visible picture's size in device pixels: the newest frame's, else
    // the negotiated one (a stream that sends only the pointer still says
    // where it is), else 0 × 0.
    std::int64_t Width() const;
    std::int64_t Height() const;
    // The pixel at device pixel (x, y) of the visible picture, or CLR_INVALID
    // (outside it, or outside the part kept).
    TColor Pixel(std::int64_t x, std::int64_t y) const;

    // The pointer's hot spot in device pixels of the visible picture, when the
    // newest cursor metadata puts it there.
    struct Cursor {
        std::int64_t x = 0, y = 0;
        std::uint64_t serial = 0;  // grows with every report that moved it
    };
    std::optional<Cursor> PointerInside() const;

    // Whether the next frame is kept whole, rather than a box around the pointer.
    bool KeepsWholeFrames() const {
        return pointerOnlySeen_ || pointerFrames_ < kSoftwareCursorFrames;
    }

    // Frames that moved the pointer, with no pointer-only buffer, that show a
    // software cursor; half the side of the box kept around the pointer then.
    static constexpr int kSoftwareCursorFrames = 4;
    static constexpr std::int64_t kBoxReach = 32;

private:
    struct Frame {
        const std::uint8_t* first = nullptr;  // the visible region's top-left pixel
        std::int64_t stride = 0, width = 0, height = 0;
    };
    std::optional<Frame> ReadableFrame(const pw_buffer& buffer) const;
    bool TakeCursor(const spa_buffer& buffer);  // whether the pointer moved
    void Keep(const Frame& frame);

    std::optional<Format> format_;
    int red_ = 0, green_ = 0, blue_ = 0;  // byte offsets in a pixel of the format
    bool pointerOnlySeen_ = false;        // for good: a hardware cursor
    int pointerFrames_ = 0;  // frames that moved the pointer, up to kSoftwareCursorFrames
    bool hasFrame_ = false;
    std::int64_t width_ = 0, height_ = 0;  // the newest frame's visible size
    // The part of it kept: its place in the picture, its size, its pixels (rows of keptWidth_).
    std::int64_t keptX_ = 0, keptY_ = 0, keptWidth_ = 0, keptHeight_ = 0;
    std::vector<std::uint8_t> kept_;
    bool cursorReported_ = false;
    std::int64_t cursorX_ = 0, cursorY_ = 0;
    std::uint64_t cursorSerial_ = 0;
};

// Every report of a cursor anywhere draws its serial from here, so the newest
// report among several monitors is known.
std::uint64_t NextCursorSerial();
