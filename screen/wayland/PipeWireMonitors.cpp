#include "screen/wayland/PipeWireMonitors.h"

#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "screen/RestingPace.h"
#include "screen/wayland/MonitorPicture.h"
#include "screen/wayland/PipeWireLibrary.h"
#include "screen/wayland/PointerMap.h"

namespace {

// A cursor metadata block with room for a bitmap of up to width × height
// (mutter offers exactly up to 384 × 384 and refuses a smaller maximum).
constexpr int CursorMetaSize(int width, int height) {
    return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) + width * height * 4;
}

// A small pool keeps the mapped memory small; a larger one lets the newest
// frame stay checked out (read in place, not copied) for more buffers that
// carry only the pointer.
constexpr int kBuffersWanted = 4, kBuffersAtLeast = 3, kBuffersAtMost = 8;
// At most this many buffers are taken in one callback (PipeWire's own limit
// for a stream's pool); more wait for the next.
constexpr std::size_t kTakenAtOnce = 64;

// The rate a resting stream asks for: one frame every RestingPace::kRestingGap.
static_assert(1000 % RestingPace::kRestingGap.count() == 0);
constexpr std::uint32_t kRestingRate = 1000 / RestingPace::kRestingGap.count();

const spa_pod* BuildFormat(spa_pod_builder& b, std::optional<std::uint32_t> cap);
std::size_t OfferFormats(spa_pod_builder& b, bool resting, const spa_pod** params);

}  // namespace

struct PipeWireMonitors::Stream {
    Connection* owner = nullptr;
    std::size_t monitor = 0;  // its place in the list of shared monitors
    std::uint32_t node = 0;   // the producer's node
    // The producer's own formats, asked once: PipeWire tells a stream nothing
    // when its link fails to negotiate, it just never gets a format.
    pw_node* producer = nullptr;
    spa_hook producerListener{};
    int formatsAsked = -1;  // the sequence number that ends the answer
    bool formatsOffered = false, readableOffered = false;
    pw_stream* stream = nullptr;
    spa_hook listener{};
    bool ended = false;  // never read again; its PipeWire stream goes at the next turn
    MonitorPicture picture;

    void End(StreamEnd end, const std::string& reason);
};

struct PipeWireMonitors::Connection {
    using Failure = PipeWireMonitors::Failure;
    const PipeWireLibrary* pw = nullptr;
    pw_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    std::unique_ptr<QSocketNotifier> notifier;
    pw_registry* registry = nullptr;
    spa_hook registryListener{};
    std::vector<std::unique_ptr<Stream>> streams;  // one for each monitor read, in their order
    Handlers handlers;
    bool failed = false;
    bool anyGone = false;  // a stream ended by going away, not by failing
    std::uint64_t buffersTaken = 0;
    mutable std::vector<PointerMap::MonitorView> views;  // reused: a read allocates nothing
    // The resting rule, kept by the producer: once the pointer has been still
    // for RestingPace::kStillAfter and frames keep coming faster than
    // kRestingRate a second (a video, an animation under it), the stream asks
    // for at most kRestingRate frames a second, and for no cap again as soon
    // as the pointer moves. A capped producer (mutter, KWin) skips a frame
    // that comes too early and sends the newest picture once the gap is over,
    // so no change is lost; a stream that merely held its buffers back would
    // lose the last change of a burst (the producer skips an update it finds
    // no buffer for and never sends it later). A still picture is left
    // uncapped: it costs nothing, and a cap would slow the first move out of
    // the rest. Only a share of one monitor rests: under a cap, mutter 50
    // holds a monitor's frames back as too early after the pointer-only
    // buffers that other monitors' repaints send its stream.
    RestingPace::Clock::time_point stillSince = RestingPace::Clock::now();
    RestingPace pace{stillSince};
    bool resting = false;
    std::optional<PointerMap::Location> lastPointer;
    // When the newest kRestingRate + 1 callbacks with buffers came, in a ring.
    std::array<RestingPace::Clock::time_point, kRestingRate + 1> arrivals{};
    std::size_t nextArrival = 0;

    ~Connection() {
        for (auto& s : streams) {
            Destroy(*s);  // frees every buffer too
            ForgetProducer(*s);
        }
        if (registry != nullptr) {
            spa_hook_remove(&registryListener);
            pw->proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        }
        if (core != nullptr) {
            spa_hook_remove(&coreListener);
            pw->core_disconnect(core);
        }
        if (context != nullptr) {
            pw->context_destroy(context);
        }
        notifier.reset();
        if (loop != nullptr) {
            pw_loop_leave(loop);
            pw->loop_destroy(loop);
        }
        if (pw != nullptr) {
            pw->deinit();
        }
    }

    void ForgetProducer(Stream& s) {
        if (s.producer != nullptr) {
            spa_hook_remove(&s.producerListener);
            pw->proxy_destroy(reinterpret_cast<pw_proxy*>(s.producer));
            s.producer = nullptr;
        }
    }

    void Destroy(Stream& s) {
        if (s.stream != nullptr) {
            spa_hook_remove(&s.listener);
            pw->stream_destroy(s.stream);
            s.stream = nullptr;
        }
    }

    std::size_t StreamsLeft() const {
        std::size_t left = 0;
        for (const auto& s : streams) {
            left += s->ended ? 0 : 1;
        }
        return failed ? 0 : left;
    }

    void Fail(Failure failure, const std::string& reason) {
        if (failed) {
            return;
        }
        failed = true;
        if (handlers.onFailure) {
            handlers.onFailure(failure, reason);
        }
    }

    // Ended streams go once the callback that ended them is over (a stream
    // cannot be destroyed from inside its own callback); their buffers with them.
    void DestroyEndedLater() {
        QTimer::singleShot(0, notifier.get(), [this] {
            for (auto& s : streams) {
                if (s->ended) {
                    Destroy(*s);
                }
                if (s->formatsAsked == -2) {
                    ForgetProducer(*s);  // its answer is in
                }
            }
        });
    }

    // Every running stream offers the formats for resting or for moving; the
    // link negotiates again (the picture keeps its frame meanwhile).
    void Offer(bool rest) {
        resting = rest;
        for (auto& s : streams) {
            if (s->ended || s->stream == nullptr) {
                continue;
            }
            std::uint8_t buffer[3072];
            spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
            const spa_pod* params[3];
            pw->stream_update_params(s->stream, params,
                                     static_cast<std::uint32_t>(OfferFormats(b, rest, params)));
        }
    }

    // After each callback with buffers: a pointer that moved ends a rest and
    // starts the still spell again; frames that keep coming under a pointer
    // still for that long start one.
    void NoteBuffers() {
        const auto now = RestingPace::Clock::now();
        arrivals[nextArrival] = now;
        nextArrival = (nextArrival + 1) % arrivals.size();
        const auto pointer = PointerMap::Pointer(Views());
        const bool same =
            pointer.has_value() == lastPointer.has_value() &&
            (!pointer || (pointer->monitor == lastPointer->monitor &&
                          pointer->x == lastPointer->x && pointer->y == lastPointer->y));
        if (!same) {
            lastPointer = pointer;
            stillSince = now;
            pace.Moved(now);
            if (resting) {
                Offer(false);
            }
            return;
        }
        // The oldest of the ring: more than kRestingRate callbacks within the
        // last second, all once the pointer had been still for a second (not
        // the burst that follows a move: the program's own window repainting).
        const auto oldest = arrivals[nextArrival];
        if (!resting && !failed && StreamsLeft() == 1 && pace.Resting(now) &&
            oldest - stillSince >= RestingPace::kStillAfter &&
            now - oldest < RestingPace::kStillAfter) {
            Offer(true);
        }
    }

    const std::vector<PointerMap::MonitorView>& Views() const {
        views.resize(streams.size());
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const Stream& s = *streams[i];
            PointerMap::MonitorView& view = views[i];
            view = PointerMap::MonitorView{};  // an ended stream: no picture, no pointer
            if (s.ended) {
                continue;
            }
            view.width = s.picture.Width();
            view.height = s.picture.Height();
            const auto pointer = s.picture.PointerInside();
            view.pointerInside = pointer.has_value();
            view.pointerX = pointer ? pointer->x : 0;
            view.pointerY = pointer ? pointer->y : 0;
            view.pointerSerial = pointer ? pointer->serial : 0;
        }
        return views;
    }
};

void PipeWireMonitors::Stream::End(StreamEnd end, const std::string& reason) {
    Connection& c = *owner;
    if (ended || c.failed) {
        return;  // a lost connection ends every stream at once, and says so once
    }
    ended = true;
    picture.Clear();
    c.anyGone = c.anyGone || end == StreamEnd::Gone;
    c.DestroyEndedLater();
    if (c.handlers.onStreamEnded) {
        c.handlers.onStreamEnded(monitor, end, reason);
    }
    if (c.StreamsLeft() == 0) {
        c.Fail(c.anyGone ? Failure::NoStreamLeft : Failure::NoStreamReadable, reason);
    }
}

namespace {

using Stream = PipeWireMonitors::Stream;

void OnStateChanged(void* data, pw_stream_state old, pw_stream_state state, const char* error) {
    auto& s = *static_cast<Stream*>(data);
    // WirePlumber 0.5 ends a stream whose node went away with this error
    // rather than unlinking it: the monitor is gone, nothing failed.
    if (state == PW_STREAM_STATE_ERROR && error != nullptr &&
        std::string_view(error) == "target not found") {
        s.End(PipeWireMonitors::StreamEnd::Gone, PipeWireMonitors::kEndedByDesktop);
    } else if (state == PW_STREAM_STATE_ERROR) {
        s.End(PipeWireMonitors::StreamEnd::Failed, std::string("the screen stream failed (") +
                                                       (error ? error : "no reason given") + ")");
    } else if (state == PW_STREAM_STATE_UNCONNECTED && old != PW_STREAM_STATE_UNCONNECTED) {
        // Only PipeWire disconnects a stream of ours: its node went away.
        s.End(PipeWireMonitors::StreamEnd::Gone, PipeWireMonitors::kEndedByDesktop);
    }
}

void OnParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
    auto& s = *static_cast<Stream*>(data);
    if (id != SPA_PARAM_Format) {
        return;
    }
    std::optional<MonitorPicture::Format> format;
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    spa_video_info_raw info{};
    if (param != nullptr && spa_format_parse(param, &mediaType, &mediaSubtype) >= 0 &&
        mediaType == SPA_MEDIA_TYPE_video && mediaSubtype == SPA_MEDIA_SUBTYPE_raw &&
        spa_format_video_raw_parse(param, &info) >= 0) {
        format = MonitorPicture::Format{info.format, info.size.width, info.size.height};
    }
    // A cleared format (null) reads as the failure value until the next one.
    if (pw_buffer* old = s.picture.SetFormat(format)) {
        s.owner->pw->stream_queue_buffer(s.stream, old);
    }
    if (!format) {
        return;
    }

    // Shared-memory buffers only (the CPU reads them), a small pool, and the
    // header, crop and cursor metadata.
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[4];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &b, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(kBuffersWanted, kBuffersAtLeast, kBuffersAtMost),
        SPA_PARAM_BUFFERS_dataType,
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
    s.owner->pw->stream_update_params(s.stream, params, 4);
}

// Every buffer but the newest frame goes back before the callback returns;
// the picture says when that one goes too (see MonitorPicture).
void OnProcess(void* data) {
    auto& s = *static_cast<Stream*>(data);
    pw_buffer* taken[kTakenAtOnce];
    std::size_t count = 0;
    while (count < kTakenAtOnce) {
        pw_buffer* buffer = s.owner->pw->stream_dequeue_buffer(s.stream);
        if (buffer == nullptr) {
            break;
        }
        taken[count++] = buffer;
    }
    pw_buffer* giveBack[kTakenAtOnce + 1];
    const std::size_t given = s.picture.Take(taken, count, giveBack);
    for (std::size_t i = 0; i < given; ++i) {
        s.owner->pw->stream_queue_buffer(s.stream, giveBack[i]);
    }
    s.owner->buffersTaken += count;
    if (count > 0) {
        s.owner->NoteBuffers();
    }
}

void OnAddBuffer(void* data, pw_buffer*) {
    static_cast<Stream*>(data)->picture.BufferAdded();
}

void OnRemoveBuffer(void* data, pw_buffer* buffer) {
    static_cast<Stream*>(data)->picture.BufferRemoved(buffer);
}

// Whether the producer offers raw video, and in a byte order we read.
void OnProducerParam(void* data, int, std::uint32_t id, std::uint32_t, std::uint32_t,
                     const spa_pod* param) {
    auto& s = *static_cast<Stream*>(data);
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    if (id != SPA_PARAM_EnumFormat || param == nullptr ||
        spa_format_parse(param, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw) {
        return;
    }
    s.formatsOffered = true;
    const spa_pod_prop* prop = spa_pod_find_prop(param, nullptr, SPA_FORMAT_VIDEO_format);
    if (prop == nullptr) {
        return;
    }
    std::uint32_t count = 0, choice = 0;
    const spa_pod* values = spa_pod_get_values(&prop->value, &count, &choice);
    if (values == nullptr || values->type != SPA_TYPE_Id) {
        return;
    }
    const auto* formats = static_cast<const std::uint32_t*>(SPA_POD_BODY_CONST(values));
    for (std::uint32_t i = 0; i < count; ++i) {
        s.readableOffered =
            s.readableOffered || MonitorPicture::Reads(static_cast<spa_video_format>(formats[i]));
    }
}

pw_node_events MakeProducerEvents() {
    pw_node_events events{};
    events.version = PW_VERSION_NODE_EVENTS;
    events.param = OnProducerParam;
    return events;
}
const pw_node_events kProducerEvents = MakeProducerEvents();

void OnGlobal(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
              const spa_dict*) {
    auto& c = *static_cast<PipeWireMonitors::Connection*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0) {
        return;
    }
    for (auto& s : c.streams) {
        if (s->node != id || s->ended || s->producer != nullptr || s->formatsAsked != -1) {
            continue;
        }
        s->producer = static_cast<pw_node*>(
            pw_registry_bind(c.registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
        if (s->producer == nullptr) {
            continue;
        }
        pw_node_add_listener(s->producer, &s->producerListener, &kProducerEvents, s.get());
        pw_node_enum_params(s->producer, 0, SPA_PARAM_EnumFormat, 0, UINT32_MAX, nullptr);
        s->formatsAsked = pw_core_sync(c.core, PW_ID_CORE, 0);
    }
}

pw_registry_events MakeRegistryEvents() {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = OnGlobal;
    return events;
}
const pw_registry_events kRegistryEvents = MakeRegistryEvents();

pw_stream_events MakeStreamEvents() {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = OnStateChanged;
    events.param_changed = OnParamChanged;
    events.add_buffer = OnAddBuffer;
    events.remove_buffer = OnRemoveBuffer;
    events.process = OnProcess;
    return events;
}
const pw_stream_events kStreamEvents = MakeStreamEvents();

// Only a broken connection ends the share. Other errors about the core are
// about one request (the server answers "unknown resource" to a stream whose
// node it has just removed): each stream says for itself when it ends.
void OnCoreError(void* data, std::uint32_t id, int, int res, const char*) {
    auto& c = *static_cast<PipeWireMonitors::Connection*>(data);
    if (id == PW_ID_CORE && res == -EPIPE) {
        c.Fail(PipeWireMonitors::Failure::ConnectionLost, "the connection to PipeWire was lost");
    }
}

// The producer's formats are all in: none we read is final for its monitor
// (a producer that lists none leaves it to the link).
void OnCoreDone(void* data, std::uint32_t id, int seq) {
    auto& c = *static_cast<PipeWireMonitors::Connection*>(data);
    if (id != PW_ID_CORE) {
        return;
    }
    for (auto& s : c.streams) {
        if (s->producer == nullptr || s->formatsAsked != seq) {
            continue;
        }
        s->formatsAsked = -2;  // answered; its proxy goes at the next turn
        c.DestroyEndedLater();
        if (s->formatsOffered && !s->readableOffered) {
            s->End(PipeWireMonitors::StreamEnd::Failed,
                   "the desktop offers the picture in no format Kulvet reads");
        }
    }
}

pw_core_events MakeCoreEvents() {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = OnCoreError;
    events.done = OnCoreDone;
    return events;
}
const pw_core_events kCoreEvents = MakeCoreEvents();

// The offer: raw video in any 32-bit byte order, any size and rate; first
// with no cap on the producer's rate, then with whatever cap it sets (a
// producer may insist on one). Frames come only when the screen changes
// anyway; under a cap, mutter 50 holds a monitor's frame back as too early
// after the pointer-only buffers that other monitors' repaints send its
// stream, asks for another repaint, and with monitors that repaint in step
// never sends a picture of that monitor at all. The cap is a fixed value, not
// a preferred one in a range: PipeWire 0.3 settles a range on the higher of
// the two preferences. A resting stream asks for kRestingRate first.
const spa_pod* BuildFormat(spa_pod_builder& b, std::optional<std::uint32_t> cap) {
    spa_rectangle size = SPA_RECTANGLE(640, 480), minSize = SPA_RECTANGLE(1, 1),
                  maxSize = SPA_RECTANGLE(16384, 16384);
    spa_fraction rate = SPA_FRACTION(60, 1), minRate = SPA_FRACTION(0, 1),
                 maxRate = SPA_FRACTION(1000, 1), fixedCap = SPA_FRACTION(cap.value_or(0), 1);
    spa_pod_frame frame{};
    spa_pod_builder_push_object(&b, &frame, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(
        &b, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(9, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA,
                               SPA_VIDEO_FORMAT_xRGB, SPA_VIDEO_FORMAT_ARGB, SPA_VIDEO_FORMAT_xBGR,
                               SPA_VIDEO_FORMAT_ABGR),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &minRate, &maxRate), 0);
    if (cap) {
        spa_pod_builder_add(&b, SPA_FORMAT_VIDEO_maxFramerate, SPA_POD_Fraction(&fixedCap), 0);
    }
    return static_cast<const spa_pod*>(spa_pod_builder_pop(&b, &frame));
}

// The formats offered, in order of preference, into `params` (room for 3).
std::size_t OfferFormats(spa_pod_builder& b, bool resting, const spa_pod** params) {
    std::size_t n = 0;
    if (resting) {
        params[n++] = BuildFormat(b, kRestingRate);
    }
    params[n++] = BuildFormat(b, 0u);  // no cap
    params[n++] = BuildFormat(b, std::nullopt);
    return n;
}

}  // namespace

PipeWireMonitors::PipeWireMonitors(int pipeWireFd, const std::vector<SharedMonitor>& monitors,
                                   Handlers handlers)
    : connection_(std::make_unique<Connection>()) {
    Connection& c = *connection_;
    c.handlers = std::move(handlers);
    c.pw = LoadPipeWire();
    if (c.pw == nullptr) {
        ::close(pipeWireFd);
        return;
    }
    c.pw->init(nullptr, nullptr);
    c.loop = c.pw->loop_new(nullptr);
    if (c.loop == nullptr) {
        ::close(pipeWireFd);
        return;
    }
    pw_loop_enter(c.loop);
    c.notifier = std::make_unique<QSocketNotifier>(pw_loop_get_fd(c.loop), QSocketNotifier::Read);
    QObject::connect(c.notifier.get(), &QSocketNotifier::activated, c.notifier.get(),
                     [loop = c.loop] { pw_loop_iterate(loop, 0); });
    c.context = c.pw->context_new(c.loop, nullptr, 0);
    if (c.context == nullptr) {
        ::close(pipeWireFd);
        return;
    }
    c.core = c.pw->context_connect_fd(c.context, pipeWireFd, nullptr, 0);  // owns the fd now
    if (c.core == nullptr) {
        return;
    }
    pw_core_add_listener(c.core, &c.coreListener, &kCoreEvents, &c);
    c.registry = pw_core_get_registry(c.core, PW_VERSION_REGISTRY, 0);
    if (c.registry != nullptr) {
        pw_registry_add_listener(c.registry, &c.registryListener, &kRegistryEvents, &c);
    }

    for (const SharedMonitor& monitor : monitors) {
        if (c.streams.size() == PointerMap::kMonitorsAtMost) {
            break;
        }
        auto s = std::make_unique<Stream>();
        s->owner = &c;
        s->monitor = c.streams.size();
        s->node = monitor.node;
        s->stream =
            c.pw->stream_new(c.core, "kulvet-screen",
                             c.pw->properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                                  "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
        if (s->stream == nullptr) {
            s->ended = true;  // keeps its place: the monitors after it keep their numbers
            c.streams.push_back(std::move(s));
            continue;
        }
        c.pw->stream_add_listener(s->stream, &s->listener, &kStreamEvents, s.get());
        std::uint8_t buffer[3072];
        spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
        const spa_pod* params[3];
        const std::size_t offered = OfferFormats(b, false, params);
        // A monitor whose node goes away ends its stream for good: a new node
        // is not this monitor.
        c.pw->stream_connect(
            s->stream, PW_DIRECTION_INPUT, monitor.node,
            static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                         PW_STREAM_FLAG_DONT_RECONNECT),
            params, static_cast<std::uint32_t>(offered));
        c.streams.push_back(std::move(s));
    }
}

PipeWireMonitors::~PipeWireMonitors() = default;

bool PipeWireMonitors::Connected() const {
    return connection_->core != nullptr && StreamsLeft() > 0;
}

std::size_t PipeWireMonitors::StreamsLeft() const {
    return connection_->StreamsLeft();
}

bool PipeWireMonitors::Reading(std::size_t monitor) const {
    const Connection& c = *connection_;
    return !c.failed && monitor < c.streams.size() && !c.streams[monitor]->ended;
}

bool PipeWireMonitors::CursorPos(TPoint& point) const {
    const Connection& c = *connection_;
    if (c.failed) {
        return false;
    }
    const auto pointer = PointerMap::Pointer(c.Views());
    if (!pointer) {
        return false;
    }
    point = PointerMap::ToPoint(*pointer);
    return true;
}

TColor PipeWireMonitors::Pixel(int x, int y) const {
    const Connection& c = *connection_;
    if (c.failed) {
        return CLR_INVALID;
    }
    const auto at = PointerMap::FromPoint(c.Views(), TPoint{x, y});
    return at ? c.streams[at->monitor]->picture.Pixel(at->x, at->y) : CLR_INVALID;
}

bool PipeWireMonitors::Resting() const {
    return connection_->resting;
}

std::uint64_t PipeWireMonitors::BuffersTaken() const {
    return connection_->buffersTaken;
}
