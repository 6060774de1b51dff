#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "colour/Color.h"
#include "screen/RestingPace.h"
#include "screen/wlroots/PixelBox.h"

class QTimer;
class ShmBuffer;
struct ext_image_capture_source_v1;
struct ext_image_copy_capture_cursor_session_v1;
struct ext_image_copy_capture_manager_v1;
struct ext_output_image_capture_source_manager_v1;
struct wl_output;
struct wl_pointer;
struct wl_shm;
struct zwlr_screencopy_frame_v1;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

// The globals every output's objects are made from.
struct WlrootsGlobals {
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    ext_image_copy_capture_manager_v1* copyCapture = nullptr;
    ext_output_image_capture_source_manager_v1* outputSources = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    // Hyprland (0.56 at least) sends cursor positions in whole logical
    // units where the protocol says buffer pixels.
    bool logicalCursorPositions = false;
};

// One output of the compositor: its shape, a cursor session that says where
// the pointer is on it, and a screencopy of the small box under the pointer.
// While the pointer stays in one box a copy_with_damage waits, and completes
// when anything on the output is drawn; when the pointer moves to another box
// the waiting frame is dropped for a plain copy there (a waiting one would
// wait for damage that a still screen never brings).
//
// A waiting frame costs the compositor a composed frame whenever anything is
// drawn (it gives up showing a full-screen client's buffer directly). So once
// the pointer has rested for a while (`pace`), a copy that came is followed by
// no waiting frame at all until the pace allows the next read, and later still
// while the copies keep bringing the same pixel.
class WlrootsOutput {
public:
    // `changed` runs whenever what Reading() answers may have changed;
    // `positions` counts the position reports of every output, so that the
    // newest one can be told; `pace`, shared by every output, hears of the
    // pointer's moves and of the copies that came.
    WlrootsOutput(wl_output* output, const WlrootsGlobals& globals, std::uint64_t& positions,
                  RestingPace& pace, std::function<void()> changed);
    ~WlrootsOutput();
    WlrootsOutput(const WlrootsOutput&) = delete;
    WlrootsOutput& operator=(const WlrootsOutput&) = delete;

    // The cursor session follows `pointer`; null ends it.
    void FollowPointer(wl_pointer* pointer);

    // The session has the pointer on this output, at a point of its buffer.
    bool HasPointer() const { return PointerPixel().has_value(); }
    // ... and not only just past its far edge (see PointerPixel): an output
    // beside that holds the pointer inside itself is to be preferred.
    bool HasPointerInside() const;
    // The serial of the newest position that lies on this output.
    std::uint64_t PositionSerial() const { return positionSerial_; }

    struct Reading {
        Point pointer;  // rotated device pixels of this output
        TColor colour;
    };
    // The pointer and its pixel, once the copy under the newest position has come.
    std::optional<Reading> Read() const { return reading_; }
    // The output's place in the layout, in its own device pixels.
    Point Origin() const;

private:
    static void OnGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t, std::int32_t, const char*, const char*, std::int32_t);
    static void OnMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t);
    static void OnDone(void*, wl_output*);
    static void OnScale(void*, wl_output*, std::int32_t);
    static void OnName(void*, wl_output*, const char*);
    static void OnDescription(void*, wl_output*, const char*);
    static void OnLogicalPosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t);
    static void OnLogicalSize(void*, zxdg_output_v1*, std::int32_t, std::int32_t);
    static void OnXdgDone(void*, zxdg_output_v1*);
    static void OnXdgName(void*, zxdg_output_v1*, const char*);
    static void OnXdgDescription(void*, zxdg_output_v1*, const char*);
    static void OnEnter(void*, ext_image_copy_capture_cursor_session_v1*);
    static void OnLeave(void*, ext_image_copy_capture_cursor_session_v1*);
    static void OnPosition(void*, ext_image_copy_capture_cursor_session_v1*, std::int32_t,
                           std::int32_t);
    static void OnHotspot(void*, ext_image_copy_capture_cursor_session_v1*, std::int32_t,
                          std::int32_t);
    static void OnBuffer(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                         std::uint32_t, std::uint32_t);
    static void OnFlags(void*, zwlr_screencopy_frame_v1*, std::uint32_t);
    static void OnReady(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                        std::uint32_t);
    static void OnFailed(void*, zwlr_screencopy_frame_v1*);
    static void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                         std::uint32_t, std::uint32_t);
    static void OnLinuxDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                              std::uint32_t);
    static void OnBufferDone(void*, zwlr_screencopy_frame_v1*);

    // The device pixel the pointer is on (rotated), if on this output. The
    // session reports the position rounded to the nearest pixel, while
    // wlroots puts the cursor's hotspot on the pixel the position falls in
    // (truncated): a pointer in the right or lower half of the last column or
    // row is reported one past it, and is on it.
    std::optional<Point> PointerPixel() const;
    void ShapeDone();
    // Points the copy at the newest position: the pixel at once when the
    // last copy holds it, otherwise a plain copy of the new box.
    void Aim();
    void Capture(bool withDamage);
    // The frame that waits for the next change, now or when the pace allows.
    void WaitForChange();
    void Copy();
    void DropFrame();
    void Set(std::optional<Reading> reading);

    wl_output* output_;
    WlrootsGlobals globals_;
    std::uint64_t& positions_;
    RestingPace& pace_;
    std::function<void()> changed_;
    zxdg_output_v1* xdgOutput_ = nullptr;
    ext_image_capture_source_v1* source_ = nullptr;
    ext_image_copy_capture_cursor_session_v1* cursor_ = nullptr;

    OutputShape shape_, pendingShape_;
    Point logicalOrigin_;

    bool entered_ = false;
    std::optional<Point> position_;  // rotated device pixels, inside or not
    std::uint64_t positionSerial_ = 0;

    // The frame asked for, and what it was asked for.
    zwlr_screencopy_frame_v1* frame_ = nullptr;
    bool frameWithDamage_ = false;
    BoxCopy frameCopy_{};
    Point frameAt_;  // the position the frame was asked for (rotated device pixels)
    std::uint32_t frameFormat_ = 0;
    Size frameSize_;
    int frameStride_ = 0;
    bool frameYInverted_ = false;
    // The last copy that came, and its box; its pixels stay in the buffer.
    std::unique_ptr<ShmBuffer> buffer_;
    std::optional<BoxCopy> copied_;
    bool copiedYInverted_ = false;

    std::optional<Reading> reading_;
    // A plain copy asked while the compositor was busy changing the output
    // was seen never to complete: one not done after a while is asked again.
    std::unique_ptr<QTimer> plainCopyDue_;
    // While resting, the waiting frame is asked for when this runs out.
    std::unique_ptr<QTimer> waitDue_;
    // Waiting frames in a row under a resting pointer that brought the same
    // pixel (the output drawn elsewhere, or the same picture drawn again),
    // and when the last one came: each such frame doubles the wait before the
    // next, up to kLongestUnchangedWait, as each one cost a composed frame for
    // nothing the user sees.
    int sameReads_ = 0;
    RestingPace::Clock::time_point lastReady_{};
};
