/*
 * Plays the part of a compositor's monitor stream in PipeWire, so that a consumer can be fed
 * frames and pointer positions on demand. The constructor starts a loop thread, connects and
 * offers one format; once a format is agreed, OnParam answers with the buffer layout, PipeWire
 * hands over the buffers, and Send fills and queues one per call. The stream's callbacks run on
 * the loop thread, while the calls from outside take the loop's lock, which guards the state both
 * sides share. Sending works only once the stream is streaming. Apart from that, ConnectToPipeWire
 * opens a bare socket to the daemon.
 */
#include "StandInProducer.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Room for both headers and a 384 × 384 picture at four bytes a pixel, which is 589824 bytes of
// pixels.
constexpr int kCursorMetaAtMost =
    static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + 384 * 384 * 4;
// The size preferred within the range offered in OnParam: a 64 × 64 picture, 16384 bytes of
// pixels.
constexpr int kCursorMetaDefault =
    static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + 64 * 64 * 4;

// Holds the producer's loop for the length of a call.
class Locked {
public:
    // While the lock is held the loop thread dispatches no callbacks, so a caller sees the stream
    // and the negotiated values in step.
    explicit Locked(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~Locked() { pw_thread_loop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pw_thread_loop* loop_;
};

// PipeWire takes plain function pointers, so `data` carries the `this` given to
// pw_stream_add_listener. These callbacks run on the loop thread with its lock already held, which
// is why the On... methods take no lock themselves.
void OnStateChanged(void* data, pw_stream_state, pw_stream_state state, const char*) {
    static_cast<StandInProducer*>(data)->OnState(state);
}

void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    static_cast<StandInProducer*>(data)->OnParam(id, param);
}

void OnAddBuffer(void* data, pw_buffer* buffer) {
    static_cast<StandInProducer*>(data)->OnAddBuffer(*buffer);
}

void OnRemoveBuffer(void* data, pw_buffer* buffer) {
    static_cast<StandInProducer*>(data)->OnRemoveBuffer(*buffer);
}

// Value-initialisation leaves the other callbacks null, and PipeWire skips those.
pw_stream_events MakeEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStateChanged;
    events.param_changed = OnParamChanged;
    events.add_buffer = OnAddBuffer;
    events.remove_buffer = OnRemoveBuffer;
    return events;
}
// The listener keeps a pointer to this table rather than a copy, so it has to outlive every
// stream.
const pw_stream_events kEvents = MakeEvents();

// One fixed size and format, as a compositor offers a monitor's mode, and a
// cap on the rate: its refresh rate at most, and at least 1 or none.
const spa_pod* BuildFormat(spa_pod_builder& b, spa_video_format format, std::uint32_t width,
                           std::uint32_t height, bool capRequired) {
    // A rate of 0/1 means a variable one, limited by the maximum rate. With `capRequired` that
    // maximum ranges from 1 to 60, so a consumer insisting on 0/1 (no cap) finds no common format;
    // without it 0/1 can be agreed, and Send then has no interval to keep.
    spa_rectangle size = SPA_RECTANGLE(width, height);
    spa_fraction rate = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(60, 1),
                 minMaxRate = SPA_FRACTION(capRequired ? 1u : 0u, 1),
                 maxMaxRate = SPA_FRACTION(60, 1);
    // The result points into the builder's buffer, so it is valid only as long as the caller's
    // array.
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(format),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&maxRate, &minMaxRate, &maxMaxRate)));
}

}  // namespace

StandInProducer::StandInProducer(std::uint32_t width, std::uint32_t height, spa_video_format format,
                                 Pool pool, bool capRequired)
    : format_(format), offered_(pool), capRequired_(capRequired), width_(width), height_(height) {
    pw_init(nullptr, nullptr);
    loop_ = pw_thread_loop_new("stand-in-producer", nullptr);
    context_ = pw_context_new(pw_thread_loop_get_loop(loop_), nullptr, 0);
    pw_thread_loop_start(loop_);
    // The loop thread is running from here on, so connecting and creating the stream need the
    // lock.
    Locked locked(loop_);
    core_ = pw_context_connect(context_, nullptr, 0);
    // No daemon, so no stream: the null checks in the destructor, Node, Send and End are for this
    // case.
    if (core_ == nullptr) {
        return;
    }
    stream_ = pw_stream_new(core_, "stand-in-monitor",
                            pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_ROLE,
                                              "Screen", nullptr));
    // Listening starts before connecting so that no state or format event is missed. The hook and
    // `this` are registered by address, so the object must not move.
    pw_stream_add_listener(stream_, &listener_, &kEvents, this);
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // PipeWire copies the parameters, so a buffer on the stack will do. Of the flags below,
    // MAP_BUFFERS is what makes `data` in each buffer a pointer that Send and Scribble can write
    // through.
    const spa_pod* params[] = {BuildFormat(b, format_, width_, height_, capRequired_)};
    // A compositor's stream drives its own graph: each queued buffer is a cycle.
    pw_stream_connect(
        stream_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params,
        1);
}

StandInProducer::~StandInProducer() {
    {
        Locked locked(loop_);
        if (stream_ != nullptr) {
            // Unhooked first, so that destroying the stream does not call back into an object
            // being torn down.
            spa_hook_remove(&listener_);
            pw_stream_destroy(stream_);
        }
        if (core_ != nullptr) {
            pw_core_disconnect(core_);
        }
    }
    // Stopping joins the loop thread, which may need the lock to finish; holding it here would
    // deadlock, hence the inner scope above.
    pw_thread_loop_stop(loop_);
    pw_context_destroy(context_);
    pw_thread_loop_destroy(loop_);
}

// Polls because the daemon assigns the id some time after connecting. Returns 0 when the time runs
// out.
std::uint32_t StandInProducer::Node(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        {
            Locked locked(loop_);
            const std::uint32_t id = stream_ ? pw_stream_get_node_id(stream_) : SPA_ID_INVALID;
            if (id != SPA_ID_INVALID) {
                return id;
            }
        }
        // Slept without the lock, or the loop thread could not handle the reply that brings the
        // id.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

bool StandInProducer::Streaming() {
    Locked locked(loop_);
    // The size is checked too, as Send derives its stride and loops from it.
    return state_ == PW_STREAM_STATE_STREAMING && negotiatedWidth_ != 0;
}

void StandInProducer::OnState(pw_stream_state state) {
    state_ = state;
}

void StandInProducer::OnParam(std::uint32_t id, const spa_pod* param) {
    // A null format means it was cleared; the last negotiated size then stays in place.
    if (id != SPA_PARAM_Format || param == nullptr) {
        return;
    }
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0) {
        return;
    }
    negotiatedWidth_ = info.size.width;
    negotiatedHeight_ = info.size.height;
    negotiatedMaxRate_ = info.max_framerate;
    // Four bytes a pixel, matching what Send writes: 640 × 480 gives a stride of 2560 and buffers
    // of 1228800 bytes.
    const int stride = static_cast<int>(negotiatedWidth_) * 4;
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    // The pool offered (by default mutter 43's), in shared memory the consumer maps.
    const spa_pod* params[] = {
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
            SPA_POD_CHOICE_RANGE_Int(offered_.preferred, offered_.least, offered_.most),
            SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
            SPA_POD_Int(stride * static_cast<int>(negotiatedHeight_)), SPA_PARAM_BUFFERS_stride,
            SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
            SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size,
            SPA_POD_Int(static_cast<int>(sizeof(spa_meta_header))))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size,
            SPA_POD_Int(static_cast<int>(sizeof(spa_meta_region))))),
        static_cast<const spa_pod*>(spa_pod_builder_add_object(
            &b, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
            SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
            SPA_POD_CHOICE_RANGE_Int(kCursorMetaDefault, static_cast<int>(sizeof(spa_meta_cursor)),
                                     kCursorMetaAtMost))),
    };
    pw_stream_update_params(stream_, params, 4);
}

StandInProducer::Sent StandInProducer::SendFrame(const Painter& paint, int x, int y) {
    return Send(&paint, x, y);
}

StandInProducer::Sent StandInProducer::SendFrameUnlessTooEarly(const Painter& paint, int x, int y) {
    return Send(&paint, x, y, true);
}

StandInProducer::Sent StandInProducer::SendPointer(int x, int y) {
    return Send(nullptr, x, y);
}

// Shared by the three public senders: a null `paint` sends the pointer alone, and `capped` refuses
// a frame that comes too soon. At an agreed maximum of 60/1 the interval is about 16.7 ms, so a
// call 10 ms after the last one returns TooEarly before any buffer is taken.
StandInProducer::Sent StandInProducer::Send(const Painter* paint, int x, int y, bool capped) {
    Locked locked(loop_);
    if (stream_ == nullptr || state_ != PW_STREAM_STATE_STREAMING) {
        return Sent::NoBuffer;
    }
    const auto now = std::chrono::steady_clock::now();
    if (capped && negotiatedMaxRate_.num > 0 && lastSent_ &&
        now - *lastSent_ <
            std::chrono::duration<double>(static_cast<double>(negotiatedMaxRate_.denom) /
                                          static_cast<double>(negotiatedMaxRate_.num))) {
        return Sent::TooEarly;
    }
    // A null result leaves its cause in errno, which must be read before another call can change
    // it. EBUSY means the consumer still holds the buffer.
    pw_buffer* buffer = pw_stream_dequeue_buffer(stream_);
    if (buffer == nullptr) {
        // As mutter and KWin do: the update is skipped, not sent later.
        if (errno == EBUSY) {
            ++busy_;
            return Sent::Busy;
        }
        return Sent::NoBuffer;
    }
    spa_buffer* b = buffer->buffer;
    spa_data& d = b->datas[0];
    const int stride = static_cast<int>(negotiatedWidth_) * 4;
    if (paint != nullptr && d.data != nullptr) {
        auto* row = static_cast<std::uint8_t*>(d.data);
        for (int py = 0; py < static_cast<int>(negotiatedHeight_); ++py, row += stride) {
            for (int px = 0; px < static_cast<int>(negotiatedWidth_); ++px) {
                const TColor c = (*paint)(px, py);
                row[px * 4 + 0] = static_cast<std::uint8_t>(BlueOf(c));
                row[px * 4 + 1] = static_cast<std::uint8_t>(GreenOf(c));
                row[px * 4 + 2] = static_cast<std::uint8_t>(RedOf(c));
                row[px * 4 + 3] = 0xFF;
            }
        }
        // Only painted buffers are remembered, so LastFrameHeld asks about a picture and not a
        // pointer update.
        lastFrame_ = buffer;
        d.chunk->offset = 0;
        d.chunk->size = static_cast<std::uint32_t>(stride) * negotiatedHeight_;
        d.chunk->stride = stride;
    } else {
        d.chunk->size = 0;  // the pointer only: the picture is the one sent before
    }
    d.chunk->flags = 0;
    // A buffer carries only the metadata agreed with the consumer, so each kind is looked up and
    // skipped when absent.
    if (auto* header = static_cast<spa_meta_header*>(
            spa_buffer_find_meta_data(b, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->flags = 0;
        header->seq = sequence_++;
        header->pts = -1;
    }
    if (auto* crop = static_cast<spa_meta_region*>(
            spa_buffer_find_meta_data(b, SPA_META_VideoCrop, sizeof(spa_meta_region)))) {
        crop->region = SPA_REGION(0, 0, negotiatedWidth_, negotiatedHeight_);
    }
    if (auto* cursor = static_cast<spa_meta_cursor*>(
            spa_buffer_find_meta_data(b, SPA_META_Cursor, sizeof(spa_meta_cursor)))) {
        // An id of 0 would tell the consumer there is no cursor data.
        cursor->id = 1;
        cursor->flags = 0;
        cursor->position = SPA_POINT(x, y);
        cursor->hotspot = SPA_POINT(0, 0);
        cursor->bitmap_offset = 0;  // the cursor's look is unchanged
    }
    pw_stream_queue_buffer(stream_, buffer);
    // The time taken before painting, so painting counts towards the interval. Pointer updates and
    // uncapped frames move it too.
    lastSent_ = now;
    return Sent::Yes;
}

void StandInProducer::OnAddBuffer(pw_buffer& buffer) {
    pool_.push_back(&buffer);
    ++buffers_;
    // Busy is not among the metadata OnParam asks for, so its presence is counted per buffer.
    if (spa_buffer_find_meta(buffer.buffer, SPA_META_Busy) != nullptr) {
        ++buffersWithBusy_;
    }
}

void StandInProducer::OnRemoveBuffer(const pw_buffer& buffer) {
    for (auto i = pool_.begin(); i != pool_.end(); ++i) {
        if (*i == &buffer) {
            pool_.erase(i);
            break;
        }
    }
    // The buffer is about to go, and LastFrameHeld would otherwise read through a stale pointer.
    if (lastFrame_ == &buffer) {
        lastFrame_ = nullptr;
    }
}

int StandInProducer::PoolSize() {
    Locked locked(loop_);
    return static_cast<int>(pool_.size());
}

// False also when no frame was painted or the buffer has no Busy metadata. The count lives in
// memory shared with the consumer, which the loop's lock does not cover, hence the atomic load.
bool StandInProducer::LastFrameHeld() {
    Locked locked(loop_);
    if (lastFrame_ == nullptr) {
        return false;
    }
    const auto* busy = static_cast<const spa_meta_busy*>(
        spa_buffer_find_meta_data(lastFrame_->buffer, SPA_META_Busy, sizeof(spa_meta_busy)));
    // The consumer counts it up while the buffer is checked out (or waits in its queue).
    return busy != nullptr && __atomic_load_n(&busy->count, __ATOMIC_SEQ_CST) > 0;
}

// Overwrites every buffer in the pool, including any the consumer holds, and queues nothing. A
// consumer still reading the shared memory sees this colour, while one that made a copy does not.
void StandInProducer::Scribble(TColor colour) {
    Locked locked(loop_);
    for (pw_buffer* buffer : pool_) {
        spa_data& d = buffer->buffer->datas[0];
        auto* p = static_cast<std::uint8_t*>(d.data);
        // Covers whole pixels only and skips unmapped buffers: with a `maxsize` of 10, bytes 0 to
        // 7 are written.
        for (std::uint32_t i = 0; p != nullptr && i + 4 <= d.maxsize; i += 4) {
            p[i + 0] = static_cast<std::uint8_t>(BlueOf(colour));
            p[i + 1] = static_cast<std::uint8_t>(GreenOf(colour));
            p[i + 2] = static_cast<std::uint8_t>(RedOf(colour));
            p[i + 3] = 0xFF;
        }
    }
}

// Only makes the offer. The negotiated size changes later, when OnParam runs, so Negotiated tells
// when frames have the new size.
void StandInProducer::Resize(std::uint32_t width, std::uint32_t height) {
    Locked locked(loop_);
    width_ = width;
    height_ = height;
    OfferFormat();
}

// The caller must hold the loop's lock, as Resize does.
void StandInProducer::OfferFormat() {
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[] = {BuildFormat(b, format_, width_, height_, capRequired_)};
    pw_stream_update_params(stream_, params, 1);
}

bool StandInProducer::Negotiated(std::uint32_t width, std::uint32_t height) {
    Locked locked(loop_);
    return negotiatedWidth_ == width && negotiatedHeight_ == height;
}

spa_fraction StandInProducer::NegotiatedMaxRate() {
    Locked locked(loop_);
    return negotiatedMaxRate_;
}

// Disconnects but keeps the stream object, which the destructor still destroys.
void StandInProducer::End() {
    Locked locked(loop_);
    if (stream_ != nullptr) {
        pw_stream_disconnect(stream_);
    }
}

// Returns a connected descriptor that the caller must close, or -1. An empty PIPEWIRE_RUNTIME_DIR
// counts as unset and falls back to XDG_RUNTIME_DIR.
int ConnectToPipeWire() {
    const char* dir = std::getenv("PIPEWIRE_RUNTIME_DIR");
    if (dir == nullptr || dir[0] == '\0') {
        dir = std::getenv("XDG_RUNTIME_DIR");
    }
    if (dir == nullptr) {
        return -1;
    }
    const std::string path = std::string(dir) + "/pipewire-0";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The terminating null must fit as well: with Linux's 108-byte `sun_path`, 107 characters pass
    // and 108 are refused.
    if (path.size() >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
