/*
 * Turns PipeWire capture streams into a pointer position and pixels that can be read from memory
 * at any moment. The event loop's notifier iterates the PipeWire loop, which calls back into the
 * stream functions: a format is agreed first, then buffers arrive and their frames and cursor
 * metadata are copied into that monitor's Stream. Connection owns the streams and remembers which
 * one last had the pointer, and the read methods consult that state without calling PipeWire. A
 * failure empties the state before it is reported, so later reads fail too.
 */
#include "screen/ScreenCastStreams.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// A cursor metadata block with room for a bitmap of up to width × height
// (mutter offers exactly up to 384 × 384 and refuses a smaller maximum).
constexpr int CursorMetaSize(int width, int height) {
    // The bitmap part is four bytes a pixel, so 384 × 384 adds 589,824 bytes to the two headers.
    return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + width * height * 4;
}

// Byte offsets of red, green and blue in one 32-bit pixel of each format we accept.
struct ByteOrder {
    spa_video_format format;
    int red, green, blue;
};
// Offsets follow memory order: BGRx stores blue, green, red, padding, so red is at 2 and blue at
// 0. BuildFormat offers exactly these formats, so the two lists must change together.
constexpr ByteOrder kByteOrders[] = {
    {SPA_VIDEO_FORMAT_BGRx, 2, 1, 0}, {SPA_VIDEO_FORMAT_BGRA, 2, 1, 0},
    {SPA_VIDEO_FORMAT_RGBx, 0, 1, 2}, {SPA_VIDEO_FORMAT_RGBA, 0, 1, 2},
    {SPA_VIDEO_FORMAT_xRGB, 1, 2, 3}, {SPA_VIDEO_FORMAT_ARGB, 1, 2, 3},
    {SPA_VIDEO_FORMAT_xBGR, 3, 2, 1}, {SPA_VIDEO_FORMAT_ABGR, 3, 2, 1},
};

const ByteOrder* FindByteOrder(spa_video_format format) {
    for (const ByteOrder& order : kByteOrders) {
        if (order.format == format) {
            return &order;
        }
    }
    return nullptr;
}

}  // namespace

// PipeWire callbacks get this object's address as their data, so it must stay at one address while
// its listener is attached.
struct ScreenCastStreams::Stream {
    Connection* owner = nullptr;
    Monitor monitor;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    // Null until a format is agreed, or when it is not in kByteOrders; no frame is taken and no
    // pixel decoded while it is null.
    const ByteOrder* order = nullptr;
    // Tells a stream that ended from one that has not run yet, since both are reported as
    // unconnected.
    bool started = false;

    // The newest full frame, our own copy: `stride` bytes a row, the visible
    // region at (cropX, cropY) of size width × height.
    std::vector<std::uint8_t> pixels;
    int stride = 0, cropX = 0, cropY = 0, width = 0, height = 0;

    bool cursorInside = false;
    TPoint cursor;  // in stream pixels

    // Takes desktop coordinates. For a monitor at (1920, 0) that is 1920 wide, x = 1920 gives lx =
    // 0 and is held, while x = 3840 gives lx = 1920 and is not. Without a frame nothing is held.
    bool Holds(int x, int y) const {
        const int lx = x - monitor.position.x;
        const int ly = y - monitor.position.y;
        return !pixels.empty() && lx >= 0 && ly >= 0 && lx < width && ly < height;
    }
};

struct ScreenCastStreams::Connection {
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    std::unique_ptr<QSocketNotifier> notifier;
    std::vector<std::unique_ptr<Stream>> streams;
    FailureHandler onFailure;
    bool failed = false;
    // Points into `streams`, so it must not outlive the entry it names.
    Stream* cursorStream = nullptr;  // the monitor that last reported the pointer
    std::chrono::steady_clock::time_point lastCursorBuffer;
    std::uint64_t buffers = 0;  // frames and pointer-only buffers taken so far

    // Tears down in reverse order of creation, because streams need the core, the core the
    // context, and the context the loop. Hooks are removed first so that destroying a stream or
    // the core does not call back into this half-destroyed object. The notifier goes before the
    // loop, whose descriptor it watches.
    ~Connection() {
        for (auto& s : streams) {
            if (s->stream != nullptr) {
                spa_hook_remove(&s->listener);
                pw_stream_destroy(s->stream);
            }
        }
        if (core != nullptr) {
            spa_hook_remove(&coreListener);
            pw_core_disconnect(core);
        }
        if (context != nullptr) {
            pw_context_destroy(context);
        }
        notifier.reset();
        if (loop != nullptr) {
            pw_loop_leave(loop);
            pw_loop_destroy(loop);
        }
        pw_deinit();
    }

    // Reads stop at once; the handler runs from the event loop, outside any
    // PipeWire callback, so it may destroy us.
    void Fail(const std::string& reason) {
        // The first reason wins: one broken connection can raise errors on the core and on several
        // streams, but the handler must run once.
        if (failed) {
            return;
        }
        failed = true;
        cursorStream = nullptr;
        for (auto& s : streams) {
            // An empty copy makes Holds refuse every point.
            s->pixels.clear();
            s->cursorInside = false;
        }
        if (onFailure && notifier) {
            // The notifier is the timer's context object, so destroying the Connection first
            // cancels the pending call. The handler is captured by copy and does not depend on
            // `onFailure` still existing.
            QTimer::singleShot(0, notifier.get(),
                               [handler = onFailure, reason] { handler(reason); });
        }
    }
};

namespace {

using Stream = ScreenCastStreams::Stream;

void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error);
void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param);
void OnProcess(void* data);

pw_stream_events MakeStreamEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStateChanged;
    events.param_changed = OnParamChanged;
    events.process = OnProcess;
    return events;
}
// A listener keeps a pointer to its table rather than a copy, so the table needs static lifetime.
const pw_stream_events kStreamEvents = MakeStreamEvents();

}  // namespace

namespace {

void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    auto& s = *static_cast<Stream*>(data);
    if (state == PW_STREAM_STATE_STREAMING || state == PW_STREAM_STATE_PAUSED) {
        s.started = true;
    } else if (state == PW_STREAM_STATE_ERROR) {
        s.owner->Fail(std::string("the screen stream failed (") +
                      (error ? error : "no reason given") + ")");
    } else if (state == PW_STREAM_STATE_UNCONNECTED && s.started) {
        s.owner->Fail(ScreenCastStreams::kEndedByDesktop);
    }
}

void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& s = *static_cast<Stream*>(data);
    // A null param means the format was cleared; other parameter kinds are not needed here.
    if (param == nullptr || id != SPA_PARAM_Format) {
        return;
    }
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    spa_video_info_raw info{};
    if (spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(param, &info) < 0) {
        return;
    }
    s.order = FindByteOrder(info.format);
    // The old frame was laid out for the previous format and would be decoded with the wrong byte
    // order, so reads fail until the next frame.
    s.pixels.clear();

    // Shared-memory buffers only (the CPU reads them), with the header, crop
    // and cursor metadata.
    std::uint8_t buffer[1024];
    // The pods are built inside `buffer` and `params` points into it, so it must live until
    // pw_stream_update_params returns.
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[4];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    params[1] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
        SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header)))));
    params[2] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size,
        SPA_POD_Int(static_cast<int>(sizeof(spa_meta_region)))));
    params[3] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(CursorMetaSize(64, 64), CursorMetaSize(1, 1),
                                 CursorMetaSize(384, 384))));
    pw_stream_update_params(s.stream, params, 4);
}

// Applies the buffer's cursor metadata; true when it moved the pointer.
bool TakeCursor(Stream& s, spa_buffer* buffer) {
    const auto* cursor = static_cast<const spa_meta_cursor*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Cursor, sizeof(spa_meta_cursor)));
    if (cursor == nullptr) {
        return false;
    }
    const bool inside = spa_meta_cursor_is_valid(cursor);
    const TPoint position{cursor->position.x, cursor->position.y};
    // Entering or leaving the monitor counts as a move, and so does a new position while inside. A
    // repeat of (10, 10) does not, nor does a changed position while the pointer stays outside.
    const bool moved = inside != s.cursorInside ||
                       (inside && (position.x != s.cursor.x || position.y != s.cursor.y));
    s.cursorInside = inside;
    if (inside) {
        s.cursor = position;
    }
    return moved;
}

// Keeps a copy of the buffer's frame; false when it holds no readable frame.
bool TakeFrame(Stream& s, spa_buffer* buffer) {
    const spa_data& d = buffer->datas[0];
    if (buffer->n_datas < 1 || d.data == nullptr || d.chunk == nullptr || d.chunk->size == 0 ||
        (d.chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0 || s.order == nullptr) {
        return false;
    }
    const auto* header = static_cast<const spa_meta_header*>(
        spa_buffer_find_meta_data(buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header != nullptr && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0) {
        return false;
    }
    // Brings the chunk inside the mapping: with maxsize 1000 and offset 1200 the data starts at
    // 200 and at most 800 bytes count. A maxsize of 0 yields size 0, which the stride check below
    // rejects.
    const std::uint32_t offset = d.maxsize ? d.chunk->offset % d.maxsize : 0;
    const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
    const int stride = d.chunk->stride;
    if (stride <= 0 || size < static_cast<std::uint32_t>(stride)) {
        return false;
    }
    // Without a crop the size is derived from the chunk: 8,294,400 bytes at stride 7680 give 1080
    // rows of 1920 pixels.
    const int rows = static_cast<int>(size / static_cast<std::uint32_t>(stride));
    int cropX = 0, cropY = 0, width = stride / 4, height = rows;
    const auto* crop = static_cast<const spa_meta_region*>(
        spa_buffer_find_meta_data(buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    if (crop != nullptr && spa_meta_region_is_valid(crop)) {
        cropX = crop->region.position.x;
        cropY = crop->region.position.y;
        width = static_cast<int>(crop->region.size.width);
        height = static_cast<int>(crop->region.size.height);
    }
    if (cropX < 0 || cropY < 0 || width <= 0 || height <= 0 || (cropX + width) * 4 > stride ||
        cropY + height > rows) {
        return false;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(d.data) + offset;
    // Copies whole rows from the top through the last visible one, including what lies left of and
    // above the crop, so Pixel must add cropX and cropY. After this the buffer can go back to
    // PipeWire.
    s.pixels.assign(bytes, bytes + static_cast<std::size_t>(stride) * (cropY + height));
    s.stride = stride;
    s.cropX = cropX;
    s.cropY = cropY;
    s.width = width;
    s.height = height;
    return true;
}

void CursorMoved(Stream& s) {
    s.owner->lastCursorBuffer = std::chrono::steady_clock::now();
    if (s.cursorInside) {
        s.owner->cursorStream = &s;
    } else if (s.owner->cursorStream == &s) {
        s.owner->cursorStream = nullptr;
    }
}

void OnProcess(void* data) {
    auto& s = *static_cast<Stream*>(data);
    // Cursor updates in order; of the frames, only the newest is copied.
    pw_buffer* newestFrame = nullptr;
    bool moved = false;
    while (pw_buffer* b = pw_stream_dequeue_buffer(s.stream)) {
        // Counts buffers whose frame is later skipped or rejected too, so growth means a possible
        // change, not a certain one.
        ++s.owner->buffers;
        moved |= TakeCursor(s, b->buffer);
        const spa_data& d = b->buffer->datas[0];
        if (b->buffer->n_datas > 0 && d.chunk != nullptr && d.chunk->size > 0) {
            if (newestFrame != nullptr) {
                // Superseded before it was read; returning it at once leaves the producer a buffer
                // to fill.
                pw_stream_queue_buffer(s.stream, newestFrame);
            }
            newestFrame = b;
        } else {
            pw_stream_queue_buffer(s.stream, b);
        }
    }
    if (newestFrame != nullptr) {
        TakeFrame(s, newestFrame->buffer);
        // Queued only after the copy, since the producer may overwrite the memory from here on.
        pw_stream_queue_buffer(s.stream, newestFrame);
    }
    if (moved) {
        CursorMoved(s);
    }
}

void OnCoreError(void* data, std::uint32_t id, int, int res, const char* message) {
    auto& c = *static_cast<ScreenCastStreams::Connection*>(data);
    // Only errors on the core itself end the whole connection; stream errors arrive through
    // OnStateChanged.
    if (id == PW_ID_CORE) {
        c.Fail(res == -EPIPE ? std::string("the connection to PipeWire was lost")
                             : std::string("PipeWire reported an error (") +
                                   (message ? message : "no reason given") + ")");
    }
}

pw_core_events MakeCoreEvents() {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = OnCoreError;
    return events;
}
const pw_core_events kCoreEvents = MakeCoreEvents();

// The offer: raw video in any 32-bit byte order, any size and rate.
const spa_pod* BuildFormat(spa_pod_builder& b) {
    // Each range is passed as default, minimum, maximum. A minimum rate of 0/1 also admits
    // producers with a variable frame rate.
    spa_rectangle size = SPA_RECTANGLE(640, 480), minSize = SPA_RECTANGLE(1, 1),
                  maxSize = SPA_RECTANGLE(16384, 16384);
    spa_fraction rate = SPA_FRACTION(60, 1), minRate = SPA_FRACTION(0, 1),
                 maxRate = SPA_FRACTION(1000, 1);
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA,
                               SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR,
                               SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate)));
}

}  // namespace

// Every early return leaves `core` null or `streams` empty, which Connected reports. Until the
// connect call takes the descriptor over, each failing path has to close it here.
ScreenCastStreams::ScreenCastStreams(int pipeWireFd, const std::vector<Monitor>& monitors,
                                     FailureHandler onFailure)
    : connection_(std::make_unique<Connection>()) {
    Connection& c = *connection_;
    c.onFailure = std::move(onFailure);
    pw_init(nullptr, nullptr);
    c.loop = pw_loop_new(nullptr);
    if (c.loop == nullptr) {
        ::close(pipeWireFd);
        return;
    }
    // The loop must be entered by the thread that iterates it; the destructor leaves it again.
    pw_loop_enter(c.loop);
    c.notifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(c.loop), QSocketNotifier::Read);
    // A timeout of 0 handles what is ready and returns, so the program's event loop is never
    // blocked.
    QObject::connect(c.notifier.get(), &QSocketNotifier::activated,
                     [loop = c.loop] { pw_loop_iterate(loop, 0); });
    c.context = pw_context_new(c.loop, nullptr, 0);
    if (c.context == nullptr) {
        ::close(pipeWireFd);
        return;
    }
    c.core = pw_context_connect_fd(c.context, pipeWireFd, nullptr, 0);  // owns the fd now
    if (c.core == nullptr) {
        return;
    }
    pw_core_add_listener(c.core, &c.coreListener, &kCoreEvents, &c);

    for (const Monitor& monitor : monitors) {
        auto s = std::make_unique<Stream>();
        s->owner = &c;
        s->monitor = monitor;
        s->stream =
            pw_stream_new(c.core, "kulvet-screen",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (s->stream == nullptr) {
            // This monitor is dropped and the others are still served.
            continue;
        }
        // Moving the unique_ptr into `streams` below does not move the Stream, so the address
        // given here stays valid.
        pw_stream_add_listener(s->stream, &s->listener, &kStreamEvents, s.get());
        std::uint8_t buffer[1024];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[] = {BuildFormat(b)};
        // MAP_BUFFERS makes PipeWire map the shared memory, which gives TakeFrame its data
        // pointer.
        pw_stream_connect(
            s->stream, PW_DIRECTION_INPUT, monitor.node,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
            params, 1);
        c.streams.push_back(std::move(s));
    }
}

// Defined here because unique_ptr needs the complete Connection type to delete it.
ScreenCastStreams::~ScreenCastStreams() = default;

// One created stream is enough. This tells how set-up went: a later Fail does not turn it false.
bool ScreenCastStreams::Connected() const {
    return connection_->core != nullptr && !connection_->streams.empty();
}

bool ScreenCastStreams::CursorPos(TPoint& point) const {
    const Stream* s = connection_->cursorStream;
    if (connection_->failed || s == nullptr || !s->cursorInside) {
        return false;
    }
    // Stream pixels plus the monitor's origin: (100, 50) on a monitor at (1920, 0) becomes (2020,
    // 50).
    point = {s->monitor.position.x + s->cursor.x, s->monitor.position.y + s->cursor.y};
    return true;
}

TColor ScreenCastStreams::Pixel(int x, int y) const {
    const Connection& c = *connection_;
    const Stream* s = c.cursorStream;  // where monitors overlap, the pointer's one answers
    if (s == nullptr || !s->Holds(x, y)) {
        s = nullptr;
        for (const auto& candidate : c.streams) {
            if (candidate->Holds(x, y)) {
                s = candidate.get();
                break;
            }
        }
    }
    if (c.failed || s == nullptr || s->order == nullptr) {
        return CLR_INVALID;
    }
    // Finds the row, then the pixel in it. With no crop, stride 7680 and a monitor at (1920, 0),
    // the point (1930, 5) is at 5 × 7680 + 10 × 4 = 38,440. Holds has already kept both
    // differences from being negative.
    const std::size_t at =
        static_cast<std::size_t>(s->cropY + y - s->monitor.position.y) * s->stride +
        static_cast<std::size_t>(s->cropX + x - s->monitor.position.x) * 4;
    const std::uint8_t* p = s->pixels.data() + at;
    return PackColor(p[s->order->red], p[s->order->green], p[s->order->blue]);
}

std::uint64_t ScreenCastStreams::BuffersTaken() const {
    return connection_->buffers;
}

// Holds the clock's epoch until the pointer first moves.
std::chrono::steady_clock::time_point ScreenCastStreams::LastCursorBuffer() const {
    return connection_->lastCursorBuffer;
}
