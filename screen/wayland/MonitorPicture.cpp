#include "screen/wayland/MonitorPicture.h"

#include <pipewire/stream.h>
#include <spa/buffer/buffer.h>
#include <spa/buffer/meta.h>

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

pw_buffer* MonitorPicture::SetFormat(const std::optional<Format>& format) {
    const bool sameSize =
        format && format_ && format->width == format_->width && format->height == format_->height;
    // The same picture offered again (the producer renegotiating, as KWin
    // does when outputs change): the frame read last stays readable, as a
    // copy, until a new one comes.
    const bool samePicture = sameSize && format->format == format_->format;
    if (samePicture && held_ != nullptr) {
        CopyHeldFrame();  // the buffers are still mapped while the format changes
    }
    format_.reset();
    if (format) {
        if (const ByteOrder* order = FindByteOrder(format->format)) {
            format_ = format;
            red_ = order->red;
            green_ = order->green;
            blue_ = order->blue;
        }
    }
    if (!sameSize) {
        std::vector<std::uint8_t>().swap(copy_);  // a copy of the old size is never used again
    }
    // A frame of another size or byte order is not read as one of the new.
    hasFrame_ = hasFrame_ && samePicture && format_.has_value();
    return std::exchange(held_, nullptr);
}

void MonitorPicture::BufferAdded() {
    ++pool_;
}

void MonitorPicture::BufferRemoved(const pw_buffer* buffer) {
    pool_ -= pool_ > 0 ? 1 : 0;
    if (buffer != nullptr && buffer == held_) {
        // Its memory goes once this returns: the frame stays readable as a
        // copy until a new one comes.
        CopyHeldFrame();
        held_ = nullptr;
    }
}

void MonitorPicture::Clear() {
    format_.reset();
    hasFrame_ = false;
    held_ = nullptr;
    cursorReported_ = false;
    std::vector<std::uint8_t>().swap(copy_);  // its memory too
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

void MonitorPicture::TakeCursor(const spa_buffer& buffer) {
    const auto* cursor = FindMeta<spa_meta_cursor>(buffer, SPA_META_Cursor);
    if (cursor == nullptr) {
        return;  // nothing said of the pointer: it stays where it was
    }
    // Id 0: the pointer is not on this monitor.
    const bool reported = spa_meta_cursor_is_valid(cursor);
    if (reported == cursorReported_ &&
        (!reported || (cursor->position.x == cursorX_ && cursor->position.y == cursorY_))) {
        return;
    }
    cursorReported_ = reported;
    cursorX_ = cursor->position.x;
    cursorY_ = cursor->position.y;
    cursorSerial_ = NextCursorSerial();
}

std::size_t MonitorPicture::BuffersBeforeLettingGo() const {
    // With a pool of n, the n-th buffer the producer sends after the frame is
    // its buffer again: still checked out, the producer finds it busy; given
    // back only with the (n - 1)-th, it still waits in the stream's own queue
    // (which hands back one buffer a cycle) when it arrives, and the stream
    // drops that update. So it goes back with the (n - 2)-th.
    return pool_ > 2 ? pool_ - 2 : 0;
}

std::size_t MonitorPicture::Take(pw_buffer* const* buffers, std::size_t count,
                                 pw_buffer** giveBack) {
    std::size_t given = 0;
    std::size_t newest = count;  // none
    std::optional<Frame> frame;
    for (std::size_t i = 0; i < count; ++i) {
        if (buffers[i]->buffer != nullptr) {
            TakeCursor(*buffers[i]->buffer);
        }
        if (std::optional<Frame> readable = ReadableFrame(*buffers[i])) {
            newest = i;
            frame = readable;
        }
    }
    if (frame) {
        if (held_ != nullptr) {
            giveBack[given++] = held_;  // a newer frame: never read again, no copy
        }
        held_ = buffers[newest];
        frame_ = *frame;
        hasFrame_ = true;
        sinceHeld_ = count - 1 - newest;
    } else {
        sinceHeld_ += count;
    }
    if (held_ != nullptr && sinceHeld_ >= BuffersBeforeLettingGo()) {
        CopyHeldFrame();
        giveBack[given++] = std::exchange(held_, nullptr);
    }
    // The frames go back first: the stream hands buffers back to the producer
    // one per cycle, in the order queued, and one the producer sends again
    // while it still waits there is dropped (an update lost).
    for (std::size_t i = 0; i < count; ++i) {
        if (i != newest) {
            giveBack[given++] = buffers[i];  // older frames are never read
        }
    }
    return given;
}

void MonitorPicture::CopyHeldFrame() {
    const std::int64_t rowBytes = frame_.width * kBytesPerPixel;
    const auto bytes = static_cast<std::size_t>(rowBytes * frame_.height);
    if (copy_.size() != bytes) {
        std::vector<std::uint8_t>(bytes).swap(copy_);  // once for the stream and its size
    }
    if (rowBytes == frame_.stride) {
        std::memcpy(copy_.data(), frame_.first, bytes);  // rows without padding: one copy
    } else {
        for (std::int64_t row = 0; row < frame_.height; ++row) {
            std::memcpy(copy_.data() + row * rowBytes, frame_.first + row * frame_.stride,
                        static_cast<std::size_t>(rowBytes));
        }
    }
    frame_.first = copy_.data();
    frame_.stride = rowBytes;
}

std::int64_t MonitorPicture::Width() const {
    return hasFrame_ ? frame_.width : format_ ? std::int64_t{format_->width} : 0;
}

std::int64_t MonitorPicture::Height() const {
    return hasFrame_ ? frame_.height : format_ ? std::int64_t{format_->height} : 0;
}

TColor MonitorPicture::Pixel(std::int64_t x, std::int64_t y) const {
    if (!hasFrame_ || x < 0 || y < 0 || x >= frame_.width || y >= frame_.height) {
        return CLR_INVALID;
    }
    const std::uint8_t* p = frame_.first + y * frame_.stride + x * kBytesPerPixel;
    return PackColor(p[red_], p[green_], p[blue_]);
}

std::optional<MonitorPicture::Cursor> MonitorPicture::PointerInside() const {
    if (!cursorReported_ || cursorX_ < 0 || cursorY_ < 0 || cursorX_ >= Width() ||
        cursorY_ >= Height()) {
        return std::nullopt;
    }
    return Cursor{cursorX_, cursorY_, cursorSerial_};
}
