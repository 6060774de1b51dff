#include "screen/wayland/MonitorPicture.h"

#include <pipewire/stream.h>
#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Byte offsets of red, green and blue in one 32-bit pixel of each format we accept.
struct ByteOrder {
    spa_video_format format;
    int red, green, blue;
};
constexpr ByteOrder kByteOrders[] = {
    {SPA_VIDEO_FORMAT_BGRx, 2, 1, 0}, {SPA_VIDEO_FORMAT_BGRA, 2, 1, 0},
    {SPA_VIDEO_FORMAT_RGBx, 0, 1, 2}, {SPA_VIDEO_FORMAT_RGBA, 0, 1, 2},
    {SPA_VIDEO_FORMAT_xRGB, 1, 2, 3}, {SPA_VIDEO_FORMAT_ARGB, 1, 2, 3},
    {SPA_VIDEO_FORMAT_xBGR, 3, 2, 1}, {SPA_VIDEO_FORMAT_ABGR, 3, 2, 1},
};
constexpr std::int64_t kBytesPerPixel = 4;

const ByteOrder* FindByteOrder(spa_video_format format) {
    for (const ByteOrder& order : kByteOrders) {
        if (order.format == format) {
            return &order;
        }
    }
    return nullptr;
}

template <typename Meta>
const Meta* FindMeta(const spa_buffer& buffer, std::uint32_t type) {
    return static_cast<const Meta*>(
        spa_buffer_find_meta_data(&buffer, type, sizeof(Meta)));  // null when too small
}

std::uint64_t cursorSerials = 0;

}  // namespace

std::uint64_t NextCursorSerial() {
    return ++cursorSerials;
}

bool MonitorPicture::Reads(spa_video_format format) {
    return FindByteOrder(format) != nullptr;
}

void MonitorPicture::SetFormat(const std::optional<Format>& format) {
    format_.reset();
    if (format) {
        if (const ByteOrder* order = FindByteOrder(format->format)) {
            format_ = format;
            red_ = order->red;
            green_ = order->green;
            blue_ = order->blue;
        }
    }
    hasFrame_ = false;  // a frame of the old size is not read as one of the new
}

void MonitorPicture::Clear() {
    format_.reset();
    hasFrame_ = false;
    cursorReported_ = false;
    std::vector<std::uint8_t>().swap(kept_);  // its memory too
}

std::optional<MonitorPicture::Frame> MonitorPicture::ReadableFrame(const pw_buffer& buffer) const {
    const spa_buffer* b = buffer.buffer;
    if (!format_ || b == nullptr || b->n_datas < 1 || b->datas == nullptr) {
        return std::nullopt;
    }
    const spa_data& d = b->datas[0];
    if (d.data == nullptr || d.chunk == nullptr || d.chunk->size == 0 ||
        (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0) {
        return std::nullopt;
    }
    const auto* header = FindMeta<spa_meta_header>(*b, SPA_META_Header);
    if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) {
        return std::nullopt;
    }
    // The picture's size is the negotiated one; the crop, when sent, picks
    // the visible part of it. Everything in 64 bits: these are the
    // compositor's numbers.
    std::int64_t x = 0, y = 0, width = format_->width, height = format_->height;
    const auto* crop = FindMeta<spa_meta_region>(*b, SPA_META_VideoCrop);
    if (crop != nullptr && spa_meta_region_is_valid(crop)) {
        x = crop->region.position.x;
        y = crop->region.position.y;
        width = crop->region.size.width;
        height = crop->region.size.height;
        if (x < 0 || y < 0 || x + width > format_->width || y + height > format_->height) {
            return std::nullopt;
        }
    }
    const std::int64_t stride =
        d.chunk->stride != 0 ? d.chunk->stride : std::int64_t{format_->width} * kBytesPerPixel;
    if (width <= 0 || height <= 0 || stride < (x + width) * kBytesPerPixel) {
        return std::nullopt;
    }
    // The chunk must hold every visible row, and the mapping the chunk.
    const std::int64_t offset = d.chunk->offset;
    const std::int64_t needed = (y + height - 1) * stride + (x + width) * kBytesPerPixel;
    if (needed > std::int64_t{d.chunk->size} || offset + needed > std::int64_t{d.maxsize}) {
        return std::nullopt;
    }
    Frame frame;
    frame.first =
        static_cast<const std::uint8_t*>(d.data) + offset + y * stride + x * kBytesPerPixel;
    frame.stride = stride;
    frame.width = width;
    frame.height = height;
    return frame;
}

bool MonitorPicture::TakeCursor(const spa_buffer& buffer) {
    const auto* cursor = FindMeta<spa_meta_cursor>(buffer, SPA_META_Cursor);
    if (cursor == nullptr) {
        return false;  // nothing said of the pointer: it stays where it was
    }
    // Id 0: the pointer is not on this monitor.
    const bool reported = spa_meta_cursor_is_valid(cursor);
    if (reported == cursorReported_ &&
        (!reported || (cursor->position.x == cursorX_ && cursor->position.y == cursorY_))) {
        return false;
    }
    cursorReported_ = reported;
    cursorX_ = cursor->position.x;
    cursorY_ = cursor->position.y;
    cursorSerial_ = NextCursorSerial();
    return true;
}

void MonitorPicture::Take(const pw_buffer* const* buffers, std::size_t count) {
    std::optional<Frame> newest;
    for (std::size_t i = 0; i < count; ++i) {
        const pw_buffer& buffer = *buffers[i];
        const bool moved = buffer.buffer != nullptr && TakeCursor(*buffer.buffer);
        if (std::optional<Frame> frame = ReadableFrame(buffer)) {
            newest = frame;
            pointerFrames_ += moved && pointerFrames_ < kSoftwareCursorFrames ? 1 : 0;
        } else if (moved) {
            pointerOnlySeen_ = true;  // the pointer moves over frames that do not come again
        }
    }
    if (newest) {
        Keep(*newest);  // the older frames of the call are never read
    }
}

void MonitorPicture::Keep(const Frame& frame) {
    hasFrame_ = true;
    width_ = frame.width;
    height_ = frame.height;
    keptX_ = keptY_ = keptWidth_ = keptHeight_ = 0;
    if (KeepsWholeFrames()) {
        keptWidth_ = width_;
        keptHeight_ = height_;
    } else if (const std::optional<Cursor> pointer = PointerInside()) {
        keptX_ = std::max<std::int64_t>(0, pointer->x - kBoxReach);
        keptY_ = std::max<std::int64_t>(0, pointer->y - kBoxReach);
        keptWidth_ = std::min(width_, pointer->x + kBoxReach + 1) - keptX_;
        keptHeight_ = std::min(height_, pointer->y + kBoxReach + 1) - keptY_;
    }
    const std::int64_t rowBytes = keptWidth_ * kBytesPerPixel;
    const auto bytes = static_cast<std::size_t>(rowBytes * keptHeight_);
    if (kept_.capacity() > 4 * bytes + 65536) {
        std::vector<std::uint8_t>().swap(kept_);  // whole frames no longer kept: their memory goes
    }
    kept_.resize(bytes);
    const std::uint8_t* from = frame.first + keptY_ * frame.stride + keptX_ * kBytesPerPixel;
    if (rowBytes == frame.stride) {
        std::memcpy(kept_.data(), from, kept_.size());  // rows without padding: one copy
        return;
    }
    for (std::int64_t row = 0; row < keptHeight_; ++row) {
        std::memcpy(kept_.data() + row * rowBytes, from + row * frame.stride,
                    static_cast<std::size_t>(rowBytes));
    }
}

std::int64_t MonitorPicture::Width() const {
    return hasFrame_ ? width_ : format_ ? std::int64_t{format_->width} : 0;
}

std::int64_t MonitorPicture::Height() const {
    return hasFrame_ ? height_ : format_ ? std::int64_t{format_->height} : 0;
}

TColor MonitorPicture::Pixel(std::int64_t x, std::int64_t y) const {
    x -= keptX_;
    y -= keptY_;
    if (!hasFrame_ || x < 0 || y < 0 || x >= keptWidth_ || y >= keptHeight_) {
        return CLR_INVALID;
    }
    const std::uint8_t* p = kept_.data() + (y * keptWidth_ + x) * kBytesPerPixel;
    return PackColor(p[red_], p[green_], p[blue_]);
}

std::optional<MonitorPicture::Cursor> MonitorPicture::PointerInside() const {
    if (!cursorReported_ || cursorX_ < 0 || cursorY_ < 0 || cursorX_ >= Width() ||
        cursorY_ >= Height()) {
        return std::nullopt;
    }
    return Cursor{cursorX_, cursorY_, cursorSerial_};
}
