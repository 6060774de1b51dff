#include "screen/wlroots/WlrootsOutput.h"

#include <QTimer>

#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "ext-image-capture-source-v1-client-protocol.h"
#include "ext-image-copy-capture-v1-client-protocol.h"
#include "screen/wlroots/ShmBuffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kPlainCopyDue = 500ms;
constexpr auto kPlainCopyDueAtMost = 4000ms;
constexpr RestingPace::Duration kLongestUnchangedWait{1000};

WlrootsOutput* Self(void* data) {
    return static_cast<WlrootsOutput*>(data);
}

// The pointer's pixel within the copy: the copy is in the buffer's own
// orientation, as the box that CopyFor chose.
Point InCopy(const BoxCopy& copy) {
    return {copy.pixel.x - copy.origin.x, copy.pixel.y - copy.origin.y};
}

}  // namespace

WlrootsOutput::WlrootsOutput(wl_output* output, const WlrootsGlobals& globals,
                             std::uint64_t& positions, RestingPace& pace,
                             std::function<void()> changed)
    : output_(output),
      globals_(globals),
      positions_(positions),
      pace_(pace),
      changed_(std::move(changed)) {
    static const wl_output_listener outputListener = {
        &WlrootsOutput::OnGeometry, &WlrootsOutput::OnMode, &WlrootsOutput::OnDone,
        &WlrootsOutput::OnScale,    &WlrootsOutput::OnName, &WlrootsOutput::OnDescription,
    };
    wl_output_add_listener(output_, &outputListener, this);
    if (globals_.xdgOutputs != nullptr) {
        static const zxdg_output_v1_listener xdgListener = {
            &WlrootsOutput::OnLogicalPosition, &WlrootsOutput::OnLogicalSize,
            &WlrootsOutput::OnXdgDone,         &WlrootsOutput::OnXdgName,
            &WlrootsOutput::OnXdgDescription,
        };
        xdgOutput_ = zxdg_output_manager_v1_get_xdg_output(globals_.xdgOutputs, output_);
        zxdg_output_v1_add_listener(xdgOutput_, &xdgListener, this);
    }
    source_ =
        ext_output_image_capture_source_manager_v1_create_source(globals_.outputSources, output_);
    plainCopyDue_ = std::make_unique<QTimer>();
    plainCopyDue_->setSingleShot(true);
    plainCopyDue_->setInterval(kPlainCopyDue);
    QObject::connect(plainCopyDue_.get(), &QTimer::timeout, [this] {
        if (frame_ != nullptr && !frameWithDamage_) {
            // Asked again where the pointer is now, and given longer: a
            // compositor that takes more than the wait for every frame (a
            // software renderer on a loaded or emulated machine) would
            // otherwise never answer one.
            DropFrame();
            plainCopyDue_->setInterval(
                std::min(2 * plainCopyDue_->intervalAsDuration(), kPlainCopyDueAtMost));
            Aim();
            wl_display_flush(wl_proxy_get_display(reinterpret_cast<wl_proxy*>(output_)));
        }
    });
    waitDue_ = std::make_unique<QTimer>();
    waitDue_->setSingleShot(true);
    waitDue_->setTimerType(Qt::PreciseTimer);
    QObject::connect(waitDue_.get(), &QTimer::timeout, [this] {
        if (frame_ == nullptr && copied_ && HasPointer()) {
            Capture(true);
            wl_display_flush(wl_proxy_get_display(reinterpret_cast<wl_proxy*>(output_)));
        }
    });
}

WlrootsOutput::~WlrootsOutput() {
    DropFrame();
    FollowPointer(nullptr);
    ext_image_capture_source_v1_destroy(source_);
    if (xdgOutput_ != nullptr) {
        zxdg_output_v1_destroy(xdgOutput_);
    }
    if (wl_output_get_version(output_) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output_);
    } else {
        wl_output_destroy(output_);
    }
}

void WlrootsOutput::FollowPointer(wl_pointer* pointer) {
    if (cursor_ != nullptr) {
        ext_image_copy_capture_cursor_session_v1_destroy(cursor_);
        cursor_ = nullptr;
        entered_ = false;
        position_.reset();
        DropFrame();
        Set(std::nullopt);
    }
    if (pointer == nullptr) {
        return;
    }
    static const ext_image_copy_capture_cursor_session_v1_listener cursorListener = {
        &WlrootsOutput::OnEnter,
        &WlrootsOutput::OnLeave,
        &WlrootsOutput::OnPosition,
        &WlrootsOutput::OnHotspot,
    };
    cursor_ = ext_image_copy_capture_manager_v1_create_pointer_cursor_session(globals_.copyCapture,
                                                                              source_, pointer);
    ext_image_copy_capture_cursor_session_v1_add_listener(cursor_, &cursorListener, this);
}

std::optional<Point> WlrootsOutput::PointerPixel() const {
    if (!entered_ || !position_) {
        return std::nullopt;
    }
    const Size shown = shape_.Shown();
    if (position_->x < 0 || position_->y < 0 || position_->x > shown.width ||
        position_->y > shown.height || shown.width <= 0 || shown.height <= 0) {
        return std::nullopt;
    }
    return Point{std::min(position_->x, shown.width - 1), std::min(position_->y, shown.height - 1)};
}

bool WlrootsOutput::HasPointerInside() const {
    const std::optional<Point> pixel = PointerPixel();
    return pixel && *pixel == *position_;
}

Point WlrootsOutput::Origin() const {
    const double scale = shape_.Scale();
    return {static_cast<int>(std::lround(logicalOrigin_.x * scale)),
            static_cast<int>(std::lround(logicalOrigin_.y * scale))};
}

// --- the output's shape: wl_output and xdg-output, applied at wl_output.done

void WlrootsOutput::OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t,
                               std::int32_t, std::int32_t, const char*, const char*,
                               std::int32_t transform) {
    Self(data)->pendingShape_.transform = static_cast<OutputTransform>(transform);
}

void WlrootsOutput::OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                           std::int32_t height, std::int32_t) {
    if ((flags & WL_OUTPUT_MODE_CURRENT) != 0) {
        Self(data)->pendingShape_.mode = {width, height};
    }
}

void WlrootsOutput::OnDone(void* data, wl_output*) {
    Self(data)->ShapeDone();
}
void WlrootsOutput::OnScale(void*, wl_output*, std::int32_t) {}
void WlrootsOutput::OnName(void*, wl_output*, const char*) {}
void WlrootsOutput::OnDescription(void*, wl_output*, const char*) {}

void WlrootsOutput::OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    Self(data)->logicalOrigin_ = {x, y};
}

void WlrootsOutput::OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width,
                                  std::int32_t height) {
    Self(data)->pendingShape_.logical = {width, height};
}

// xdg-output 3 sends its changes before wl_output.done; older ones end with their own done.
void WlrootsOutput::OnXdgDone(void* data, zxdg_output_v1* xdg) {
    if (zxdg_output_v1_get_version(xdg) < 3) {
        Self(data)->ShapeDone();
    }
}
void WlrootsOutput::OnXdgName(void*, zxdg_output_v1*, const char*) {}
void WlrootsOutput::OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

void WlrootsOutput::ShapeDone() {
    const OutputShape& next = pendingShape_;
    if (next.mode.width == shape_.mode.width && next.mode.height == shape_.mode.height &&
        next.transform == shape_.transform && next.logical.width == shape_.logical.width &&
        next.logical.height == shape_.logical.height) {
        changed_();  // a move in the layout changes the points the sampler is given
        return;
    }
    shape_ = next;
    // Every box asked for so far belongs to the old shape.
    DropFrame();
    copied_.reset();
    Set(std::nullopt);
    Aim();
}

// --- the cursor session

void WlrootsOutput::OnEnter(void* data, ext_image_copy_capture_cursor_session_v1*) {
    WlrootsOutput* self = Self(data);
    self->entered_ = true;
    // A session made with the pointer at (0,0) sends no position: enter says it.
    if (!self->position_) {
        self->position_ = Point{0, 0};
        self->positionSerial_ = ++self->positions_;
    }
    self->pace_.Moved(RestingPace::Clock::now());
    self->sameReads_ = 0;
    self->Aim();
}

void WlrootsOutput::OnLeave(void* data, ext_image_copy_capture_cursor_session_v1*) {
    WlrootsOutput* self = Self(data);
    self->entered_ = false;
    self->position_.reset();
    self->DropFrame();
    self->Set(std::nullopt);
}

void WlrootsOutput::OnPosition(void* data, ext_image_copy_capture_cursor_session_v1*,
                               std::int32_t x, std::int32_t y) {
    WlrootsOutput* self = Self(data);
    if (self->globals_.logicalCursorPositions) {
        // The first buffer pixel of the logical one: the fraction is lost.
        const double scale = self->shape_.Scale();
        x = static_cast<std::int32_t>(std::floor(x * scale));
        y = static_cast<std::int32_t>(std::floor(y * scale));
    }
    self->position_ = Point{x, y};
    self->positionSerial_ = ++self->positions_;
    self->pace_.Moved(RestingPace::Clock::now());
    self->sameReads_ = 0;
    self->Aim();
}

// The reported position is the pointer's own point already.
void WlrootsOutput::OnHotspot(void*, ext_image_copy_capture_cursor_session_v1*, std::int32_t,
                              std::int32_t) {}

// --- the copy under the pointer

void WlrootsOutput::Aim() {
    const std::optional<Point> pixel = PointerPixel();
    if (!pixel) {
        DropFrame();
        Set(std::nullopt);
        return;
    }
    const std::optional<BoxCopy> copy = CopyFor(shape_, *pixel);
    if (!copy) {
        DropFrame();
        Set(std::nullopt);
        return;
    }
    if (copied_ && copied_->request == copy->request) {
        // The last copy holds this pixel too (a 2×2 copy at scale 2): no wait.
        const Point at = InCopy(*copy);
        Set(Reading{*pixel, PixelOfCopy(buffer_->Pixels(), frameFormat_, frameSize_, frameStride_,
                                        copiedYInverted_, at)});
        if (frame_ == nullptr && waitDue_->isActive()) {
            WaitForChange();  // the pointer moved: the pace may allow it at once
        }
        return;
    }
    if (frame_ != nullptr && frameCopy_.request == copy->request) {
        return;  // the frame of this box is on its way
    }
    if (frame_ != nullptr && !frameWithDamage_) {
        // A plain copy is on its way: it comes with the next frame, often
        // right behind this position. Its pixel is shown first, then the
        // newest box is asked for; dropping it would, while the pointer keeps
        // moving, drop every copy.
        return;
    }
    // Another box: what the buffer holds no longer answers for it.
    copied_.reset();
    DropFrame();
    frameCopy_ = *copy;
    frameAt_ = *pixel;
    Capture(false);
}

void WlrootsOutput::Capture(bool withDamage) {
    static const zwlr_screencopy_frame_v1_listener frameListener = {
        &WlrootsOutput::OnBuffer,     &WlrootsOutput::OnFlags,  &WlrootsOutput::OnReady,
        &WlrootsOutput::OnFailed,     &WlrootsOutput::OnDamage, &WlrootsOutput::OnLinuxDmabuf,
        &WlrootsOutput::OnBufferDone,
    };
    frameWithDamage_ = withDamage;
    frameYInverted_ = false;
    const Box& box = frameCopy_.request;
    // overlay_cursor 0: the pixel beneath the pointer, not the pointer's own.
    frame_ = zwlr_screencopy_manager_v1_capture_output_region(globals_.screencopy, 0, output_,
                                                              box.x, box.y, box.width, box.height);
    zwlr_screencopy_frame_v1_add_listener(frame_, &frameListener, this);
    if (!withDamage) {
        plainCopyDue_->start();
    }
}

void WlrootsOutput::OnBuffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format,
                             std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
    WlrootsOutput* self = Self(data);
    self->frameFormat_ = format;
    self->frameSize_ = {static_cast<int>(width), static_cast<int>(height)};
    self->frameStride_ = static_cast<int>(stride);
    // Version 3 goes on to offer DMA-BUF and ends with buffer_done.
    if (zwlr_screencopy_frame_v1_get_version(frame) < 3) {
        self->Copy();
    }
}

void WlrootsOutput::OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    Self(data)->Copy();
}

void WlrootsOutput::Copy() {
    // Exactly the offered size, stride and format: anything else is a fatal error.
    if (!buffer_ ||
        !buffer_->Fits(frameFormat_, frameSize_.width, frameSize_.height, frameStride_)) {
        buffer_.reset();
        auto buffer = std::make_unique<ShmBuffer>(globals_.shm, frameFormat_, frameSize_.width,
                                                  frameSize_.height, frameStride_);
        if (!buffer->Valid()) {
            DropFrame();
            Set(std::nullopt);
            return;
        }
        buffer_ = std::move(buffer);
    }
    if (frameWithDamage_) {
        zwlr_screencopy_frame_v1_copy_with_damage(frame_, buffer_->Buffer());
    } else {
        zwlr_screencopy_frame_v1_copy(frame_, buffer_->Buffer());
    }
}

void WlrootsOutput::OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
    Self(data)->frameYInverted_ = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}

void WlrootsOutput::OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                            std::uint32_t) {
    WlrootsOutput* self = Self(data);
    self->DropFrame();
    self->plainCopyDue_->setInterval(kPlainCopyDue);  // the compositor answers again
    const RestingPace::Clock::time_point now = RestingPace::Clock::now();
    self->pace_.Read(now);
    self->lastReady_ = now;
    self->copied_ = self->frameCopy_;
    self->copiedYInverted_ = self->frameYInverted_;
    if (self->HasPointer()) {
        // The pixel where this copy was asked for; then the newest position,
        // from this copy if its box holds it, else from a copy of its own.
        const Reading read{
            self->frameAt_,
            PixelOfCopy(self->buffer_->Pixels(), self->frameFormat_, self->frameSize_,
                        self->frameStride_, self->copiedYInverted_, InCopy(self->frameCopy_))};
        const bool same = self->reading_ && self->reading_->pointer == read.pointer &&
                          self->reading_->colour == read.colour;
        self->sameReads_ =
            same && self->frameWithDamage_ && self->pace_.Resting(now) ? self->sameReads_ + 1 : 0;
        self->Set(read);
        self->Aim();
    }
    // Then wait for the next change of the output.
    if (self->copied_ && self->frame_ == nullptr) {
        self->WaitForChange();
    }
}

void WlrootsOutput::WaitForChange() {
    const RestingPace::Clock::time_point now = RestingPace::Clock::now();
    RestingPace::Clock::time_point at = pace_.ReadAt(now);
    if (sameReads_ > 0 && pace_.Resting(now)) {
        const RestingPace::Duration wait = std::min(
            RestingPace::kRestingGap * (1 << std::min(sameReads_, 4)), kLongestUnchangedWait);
        at = std::max(at, lastReady_ + wait);
    }
    if (at <= now) {
        Capture(true);
        return;
    }
    // Rounded up, so that the frame is never asked before the pace allows.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - now);
    waitDue_->start(static_cast<int>(wait.count()));
}

void WlrootsOutput::OnFailed(void* data, zwlr_screencopy_frame_v1*) {
    // The box no longer fits the output (it changed meanwhile), or the output
    // went away: the next position asks again.
    WlrootsOutput* self = Self(data);
    self->DropFrame();
    self->copied_.reset();
    self->Set(std::nullopt);
}

void WlrootsOutput::OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                             std::uint32_t, std::uint32_t) {}
void WlrootsOutput::OnLinuxDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                                  std::uint32_t) {}

void WlrootsOutput::DropFrame() {
    if (plainCopyDue_) {
        plainCopyDue_->stop();
    }
    if (waitDue_) {
        waitDue_->stop();
    }
    if (frame_ != nullptr) {
        zwlr_screencopy_frame_v1_destroy(frame_);
        frame_ = nullptr;
    }
}

void WlrootsOutput::Set(std::optional<Reading> reading) {
    const bool same = reading.has_value() == reading_.has_value() &&
                      (!reading || (reading->pointer == reading_->pointer &&
                                    reading->colour == reading_->colour));
    reading_ = reading;
    if (!same) {
        changed_();
    }
}
