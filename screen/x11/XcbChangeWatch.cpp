#include "screen/x11/XcbChangeWatch.h"

#include <xcb/xcbext.h>  // xcb_poll_for_reply: recorded events come as replies

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "screen/x11/XcbExtensionRequests.h"

namespace {

namespace ext = XcbExtension;

struct DisconnectDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

constexpr std::uint32_t kRawTouch = XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_BEGIN |
                                    XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_UPDATE |
                                    XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_END;

// XInput 2.2, which also delivers raw events while another client holds a
// grab; 2.0 would lose them.
bool HasRawEvents(xcb_connection_t* c) {
    const auto version = ext::XIQueryVersion(c, 2, 2);
    return version && (version->major_version > 2 ||
                       (version->major_version == 2 && version->minor_version >= 2));
}

bool SelectRawEvents(xcb_connection_t* c, xcb_window_t root, std::uint32_t bits) {
    return ext::XISelectEvents(c, root, XCB_INPUT_DEVICE_ALL_MASTER, bits);
}

// An empty region to receive the damage each time it is emptied; none where
// the server lacks XFIXES 2 (regions).
std::uint32_t CreateDamagedArea(xcb_connection_t* c) {
    if (ext::Data(c, ext::Name::XFixes) == nullptr) {
        return XCB_NONE;
    }
    // The server refuses XFIXES requests until the version has been asked.
    const auto version = ext::XFixesQueryVersion(c, 2, 0);
    if (!version || version->major_version < 2) {
        return XCB_NONE;
    }
    const std::uint32_t region = xcb_generate_id(c);
    return ext::XFixesCreateRegion(c, region) ? region : XCB_NONE;
}

bool Holds(const std::vector<xcb_rectangle_t>& area, std::int32_t x, std::int32_t y) {
    return std::any_of(area.begin(), area.end(), [x, y](const xcb_rectangle_t& r) {
        return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
    });
}

std::chrono::milliseconds AtLeastOneMillisecond(std::chrono::steady_clock::duration d) {
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(d), std::chrono::milliseconds{1});
}

}  // namespace

// RECORD's EnableContext never returns on its connection: the recorded
// events come as further replies to it, as many as the server gathered
// before each flush, so it needs a connection of its own.
struct XcbChangeWatch::RecordConnection {
    std::unique_ptr<xcb_connection_t, DisconnectDeleter> xcb;
    xcb_record_context_t context = 0;  // made on, and owned by, the sampler connection
    unsigned int enableSequence = 0;

    static std::unique_ptr<RecordConnection> Start(xcb_connection_t* sampler,
                                                   const std::string& display) {
        if (ext::Data(sampler, ext::Name::Record) == nullptr ||
            !ext::RecordQueryVersion(sampler, 1, 13)) {
            return nullptr;
        }
        auto record = std::make_unique<RecordConnection>();
        record->context = xcb_generate_id(sampler);
        xcb_record_range_t range{};
        range.device_events.first = XCB_MOTION_NOTIFY;
        range.device_events.last = XCB_MOTION_NOTIFY;
        if (!ext::RecordCreateContext(sampler, record->context, XCB_RECORD_CS_ALL_CLIENTS, range)) {
            return nullptr;
        }
        record->xcb.reset(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr));
        if (xcb_connection_has_error(record->xcb.get())) {
            ext::RecordFreeContext(sampler, record->context);
            return nullptr;
        }
        record->enableSequence = ext::RecordEnableContext(record->xcb.get(), record->context);
        xcb_flush(record->xcb.get());
        return record;
    }
};

std::unique_ptr<XcbChangeWatch> XcbChangeWatch::Start(xcb_connection_t* sampler, xcb_window_t root,
                                                      const std::string& display,
                                                      const XcbWatchTiming& timing) {
    if (QCoreApplication::instance() == nullptr) {
        return nullptr;  // no event loop to wake
    }
    ext::Prefetch(sampler);
    const xcb_query_extension_reply_t* damageExtension = ext::Data(sampler, ext::Name::Damage);
    if (damageExtension == nullptr || ext::Data(sampler, ext::Name::XInput) == nullptr) {
        return nullptr;
    }
    // The server refuses DAMAGE requests until the version has been asked.
    if (!ext::DamageQueryVersion(sampler, 1, 1) || !HasRawEvents(sampler)) {
        return nullptr;
    }
    // NonEmpty: one event, then none until the damage is emptied, however
    // much is drawn meanwhile. Creating it reports the whole root once.
    // (BoundingBox would say where, but Xvfb 21.1 numbers some of its events
    // behind replies already sent, and libxcb then takes every later reply
    // on the connection for lost.)
    const std::uint32_t damage = xcb_generate_id(sampler);
    if (!ext::DamageCreate(sampler, damage, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)) {
        return nullptr;
    }
    const auto damageEvent =
        static_cast<std::uint8_t>(damageExtension->first_event + XCB_DAMAGE_NOTIFY);
    // From here on the watch's destructor takes back what the server holds for it.
    std::unique_ptr<XcbChangeWatch> watch(
        new XcbChangeWatch(sampler, root, damageEvent, damage, timing));
    XcbChangeWatch* self = watch.get();
    watch->damagedArea_ = CreateDamagedArea(sampler);
    watch->record_ = RecordConnection::Start(sampler, display);
    if (watch->record_) {
        // RECORD sees every motion, warps included: raw motion would only
        // say each one a second time.
        if (!SelectRawEvents(sampler, root, kRawTouch)) {
            return nullptr;
        }
        watch->recordNotifier_ = std::make_unique<QSocketNotifier>(
            xcb_get_file_descriptor(watch->record_->xcb.get()), QSocketNotifier::Read);
        QObject::connect(watch->recordNotifier_.get(), &QSocketNotifier::activated,
                         watch->recordNotifier_.get(), [self] { self->DrainRecord(); });
        watch->StartIdleAlarm();
    } else if (!watch->WatchWithoutRecord()) {
        return nullptr;
    }
    watch->samplerNotifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(sampler), QSocketNotifier::Read);
    QObject::connect(watch->samplerNotifier_.get(), &QSocketNotifier::activated,
                     watch->samplerNotifier_.get(), [self] { self->DrainSampler(true); });
    watch->heartbeat_ = std::make_unique<QTimer>();
    watch->heartbeat_->setInterval(timing.heartbeat);
    watch->heartbeat_->setTimerType(Qt::CoarseTimer);
    QObject::connect(watch->heartbeat_.get(), &QTimer::timeout, watch->heartbeat_.get(),
                     [self] { self->changed_ = true; });
    watch->heartbeat_->start();
    // Its timeout wakes the loop, whose idle turn then makes the pass.
    watch->spacedPass_ = std::make_unique<QTimer>();
    watch->spacedPass_->setSingleShot(true);
    watch->spacedPass_->setTimerType(Qt::PreciseTimer);
    watch->motionSettled_ = std::make_unique<QTimer>();
    watch->motionSettled_->setSingleShot(true);
    watch->motionSettled_->setTimerType(Qt::PreciseTimer);
    xcb_flush(sampler);
    return watch;
}

XcbChangeWatch::XcbChangeWatch(xcb_connection_t* sampler, xcb_window_t root,
                               std::uint8_t damageEvent, std::uint32_t damage,
                               const XcbWatchTiming& timing)
    : sampler_(sampler), root_(root), damageEvent_(damageEvent), damage_(damage), timing_(timing) {}

// The notifiers go before the connections whose descriptors they watch. A
// sampler connection that lives on (a watch that could not start) reads on
// every pass: nothing may go on queueing events there that nobody reads.
XcbChangeWatch::~XcbChangeWatch() {
    frameTick_.reset();
    motionSettled_.reset();
    spacedPass_.reset();
    pointerTick_.reset();
    heartbeat_.reset();
    recordNotifier_.reset();
    samplerNotifier_.reset();
    if (!xcb_connection_has_error(sampler_)) {
        if (record_) {
            ext::RecordFreeContext(sampler_, record_->context);
        }
        ext::DamageDestroy(sampler_, damage_);
        if (damagedArea_ != XCB_NONE) {
            ext::XFixesDestroyRegion(sampler_, damagedArea_);
        }
        if (idleAlarm_ != XCB_NONE) {
            ext::SyncDestroyAlarm(sampler_, idleAlarm_);
        }
        SelectRawEvents(sampler_, root_, 0);
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(sampler_)) {
            std::free(event);
        }
    }
    record_.reset();
}

bool XcbChangeWatch::WatchWithoutRecord() {
    if (!SelectRawEvents(sampler_, root_, XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | kRawTouch)) {
        return false;
    }
    pointerTick_ = std::make_unique<QTimer>();
    pointerTick_->setInterval(timing_.pointerCheck);
    pointerTick_->setTimerType(Qt::PreciseTimer);
    QObject::connect(pointerTick_.get(), &QTimer::timeout, pointerTick_.get(),
                     [this] { CheckPointer(); });
    pointerTick_->start();
    return true;
}

void XcbChangeWatch::CheckPointer() {
    if (changed_) {
        return;  // a pass is coming anyway
    }
    xcb_generic_error_t* error = nullptr;
    ext::Reply<xcb_query_pointer_reply_t> pointer(
        xcb_query_pointer_reply(sampler_, xcb_query_pointer(sampler_, root_), &error));
    std::free(error);
    // Elsewhere than where the last pass read it, or lost: a pass looks.
    if (!pointer || !pointer->same_screen || !pointerKnown_ || pointer->root_x != pointerX_ ||
        pointer->root_y != pointerY_) {
        changed_ = true;
        NoteMotion();
    }
    // The reply may have brought events off the socket into xcb's queue,
    // where the notifier cannot see them.
    DrainSampler(false);
}

void XcbChangeWatch::DrainSampler(bool readSocket) {
    // Replies to the reads may have taken events off the socket into xcb's
    // queue, where the notifier cannot see them; what is still on the socket
    // wakes the notifier, which reads it.
    while (xcb_generic_event_t* event =
               readSocket ? xcb_poll_for_event(sampler_) : xcb_poll_for_queued_event(sampler_)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == damageEvent_) {
            damaged_ = true;
        } else if (idleAlarm_ != XCB_NONE && type == alarmEvent_) {
            // Input has paused: the fast motion has stopped, and the pass
            // that follows reads where. Outside fast motion it says nothing.
            if (framing_) {
                DrainRecord();
                EndFraming();
                motionStopped_ = true;
                changed_ = true;
            }
        } else if (type != 0) {  // raw input events; errors change nothing
            changed_ = true;
        }
        if (type == XCB_GE_GENERIC) {
            NoteMotion();  // raw motion or touch
        }
        std::free(event);
    }
    if (xcb_connection_has_error(sampler_)) {
        // A descriptor at its end would wake the loop forever.
        samplerNotifier_->setEnabled(false);
        changed_ = true;
    }
}

void XcbChangeWatch::DrainRecord() {
    xcb_connection_t* c = record_->xcb.get();
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    while (xcb_poll_for_reply(c, record_->enableSequence, &reply, &error) != 0 &&
           (reply != nullptr || error != nullptr)) {
        if (error != nullptr) {
            recordEnded_ = true;  // the server refused to record
        } else {
            switch (static_cast<xcb_record_enable_context_reply_t*>(reply)->category) {
                case ext::kRecordFromServer:
                    changed_ = true;  // one or more pointer motions
                    NoteMotion();
                    framedReports_ = true;
                    NoteRecordedPosition(
                        static_cast<const xcb_record_enable_context_reply_t*>(reply));
                    break;
                case ext::kRecordEndOfData:
                    recordEnded_ = true;  // disabled or freed by someone
                    break;
                default:
                    break;  // the start of the recording
            }
        }
        std::free(reply);
        std::free(error);
        reply = nullptr;
        error = nullptr;
    }
    // Events that the server sends every client (MappingNotify) come here
    // too, and nothing else reads them.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(c)) {
        std::free(event);
    }
    if (recordEnded_ || xcb_connection_has_error(c)) {
        // A descriptor at its end would wake the loop forever; the next look
        // opens everything again, or turns to raw motion and the tick.
        EndFraming();
        recordNotifier_->setEnabled(false);
        changed_ = true;
    } else if (fastMotion_ && !framing_ && idleAlarm_ != XCB_NONE) {
        StartFraming();
    }
}

void XcbChangeWatch::StartIdleAlarm() {
    const xcb_query_extension_reply_t* sync = ext::Data(sampler_, ext::Name::Sync);
    if (sync == nullptr || !ext::SyncInitialize(sampler_)) {
        return;
    }
    const std::uint32_t counter = ext::SyncIdleTimeCounter(sampler_);
    const std::uint32_t alarm = xcb_generate_id(sampler_);
    if (counter == XCB_NONE || !ext::SyncCreateAlarm(sampler_, alarm, counter)) {
        return;
    }
    idleAlarm_ = alarm;
    alarmEvent_ = static_cast<std::uint8_t>(sync->first_event + ext::kSyncAlarmNotify);
    frameTick_ = std::make_unique<QTimer>();
    frameTick_->setInterval(timing_.motionFrame);
    frameTick_->setTimerType(Qt::PreciseTimer);
    QObject::connect(frameTick_.get(), &QTimer::timeout, frameTick_.get(), [this] { FrameTick(); });
}

void XcbChangeWatch::StartFraming() {
    // The reports pile up on RECORD's socket between frames; the alarm comes
    // on the sampler connection, whose notifier stays on meanwhile.
    framing_ = true;
    framedReports_ = false;
    recordNotifier_->setEnabled(false);
    ext::SyncArmAlarm(sampler_, idleAlarm_, timing_.motionPause.count());
    xcb_flush(sampler_);
    if (!xcb_connection_has_error(sampler_)) {
        samplerNotifier_->setEnabled(true);
    }
    frameTick_->start();
}

void XcbChangeWatch::FrameTick() {
    framedReports_ = false;
    DrainRecord();
    // A frame without reports: the motion ended without the alarm (the
    // server's idle time counts every device, a key held down included).
    if (framing_ && !framedReports_) {
        EndFraming();
    }
}

void XcbChangeWatch::EndFraming() {
    if (!framing_) {
        return;
    }
    framing_ = false;
    frameTick_->stop();
    if (!recordEnded_ && !xcb_connection_has_error(record_->xcb.get())) {
        recordNotifier_->setEnabled(true);
    }
}

bool XcbChangeWatch::DamageTouchesPointer() {
    if (damagedArea_ == XCB_NONE || !pointerKnown_) {
        return true;  // what or where is not known: the pass looks
    }
    // Emptied into the region before the look: drawing after this point
    // reports again.
    ext::DamageSubtract(sampler_, damage_, damagedArea_);
    damaged_ = false;
    const auto area = ext::XFixesFetchRegion(sampler_, damagedArea_);
    // The reply may have brought events off the socket into xcb's queue,
    // where the notifier cannot see them: drawing since then passes too.
    DrainSampler(false);
    return !area || damaged_ || Holds(*area, pointerX_, pointerY_);
}

void XcbChangeWatch::FallBackFromRecord() {
    EndFraming();
    recordNotifier_.reset();
    ext::RecordFreeContext(sampler_, record_->context);
    record_.reset();
    recordEnded_ = false;
    // Once for this connection: the watch goes on without RECORD from here.
    std::fprintf(stderr,
                 "kulvet: the X server stopped recording pointer motion; warps by other "
                 "programs are now seen by asking for the pointer every %d ms\n",
                 static_cast<int>(timing_.pointerCheck.count()));
    WatchWithoutRecord();
    // Raw motion comes on the sampler connection, which rests no more.
    if (!xcb_connection_has_error(sampler_)) {
        samplerNotifier_->setEnabled(true);
        DrainSampler(true);
    }
    changed_ = true;
}

void XcbChangeWatch::NoteMotion() {
    const auto now = std::chrono::steady_clock::now();
    fastMotion_ = now - lastMotion_ < timing_.passSpacing;
    lastMotion_ = now;
}

bool XcbChangeWatch::FollowMotion(std::chrono::steady_clock::time_point now) {
    const bool moving = now - lastMotion_ < timing_.motionFrame;
    // Where RECORD reports the motion, nothing the sampler connection brings
    // is urgent meanwhile (the program's own repaint after each pass damages
    // the root): it waits on the socket, or comes with the next pass's
    // replies, instead of waking the loop. Raw motion comes on that
    // connection, so without RECORD it is always read.
    // While framing, the idle alarm comes on that connection, and the passes
    // leave the damage be, so that Kulvet's own repaints report nothing.
    const bool waitOnSampler = moving && !framing_;
    if (record_ && !xcb_connection_has_error(sampler_) &&
        samplerNotifier_->isEnabled() == waitOnSampler) {
        samplerNotifier_->setEnabled(!waitOnSampler);
        if (!waitOnSampler) {
            DrainSampler(true);  // what waited
        }
    }
    // Started again for every new report, not every turn: it fires only once
    // the motion settles. While framing, the frame tick comes first.
    if (framing_) {
        motionSettled_->stop();
    } else if (moving && (lastMotion_ != settledAfter_ || !motionSettled_->isActive())) {
        settledAfter_ = lastMotion_;
        motionSettled_->start(AtLeastOneMillisecond(lastMotion_ + timing_.motionFrame - now));
    }
    return moving;
}

void XcbChangeWatch::NotePointer(bool known, std::int32_t x, std::int32_t y) {
    pointerKnown_ = known;
    pointerX_ = x;
    pointerY_ = y;
    recordedNewer_ = false;
}

void XcbChangeWatch::NoteRecordedPosition(const xcb_record_enable_context_reply_t* reply) {
    // The recorded events follow the reply's fixed part, 32 bytes each,
    // swapped to this client's byte order; the last motion on this screen
    // is where the pointer went.
    const auto* data = reinterpret_cast<const std::uint8_t*>(reply + 1);
    const std::size_t bytes = std::size_t{reply->length} * 4;
    for (std::size_t at = 0; at + sizeof(xcb_motion_notify_event_t) <= bytes;
         at += sizeof(xcb_motion_notify_event_t)) {
        xcb_motion_notify_event_t motion;
        std::memcpy(&motion, data + at, sizeof motion);
        // (A recorded device event leaves same_screen unset; its root says.)
        if ((motion.response_type & 0x7f) == XCB_MOTION_NOTIFY && motion.root == root_) {
            recordedX_ = motion.root_x;
            recordedY_ = motion.root_y;
            recordedNewer_ = true;
        }
    }
}

bool XcbChangeWatch::LikelyPointer(std::int32_t& x, std::int32_t& y) const {
    if (recordedNewer_) {
        x = recordedX_;
        y = recordedY_;
        return true;
    }
    x = pointerX_;
    y = pointerY_;
    return pointerKnown_;
}

bool XcbChangeWatch::TakeChange() {
    // The sockets are read when their notifiers wake the loop: a look on every
    // turn would only cost a read that finds nothing. Nothing but the
    // notifier reads the RECORD connection.
    DrainSampler(false);
    if (record_) {
        if (recordEnded_) {
            FallBackFromRecord();
        }
    }
    const auto now = std::chrono::steady_clock::now();
    const bool pointerMoving = FollowMotion(now);
    // Only drawing was reported: under a still pointer it matters only where
    // it touched the pixel read last. While the pointer moves, the next
    // motion's pass reads it; if none comes, it is looked at once the motion
    // settles.
    if (!changed_ && damaged_ && !pointerMoving && DamageTouchesPointer()) {
        changed_ = true;
    }
    if (!changed_) {
        xcb_flush(sampler_);
        return false;
    }
    // While the pointer moves faster than passes are worth, a pass once a
    // frame, and one as soon as the motion stops. The reports meanwhile are
    // still read as they come (left waiting on the socket they cost the X
    // server more), but make no pass. Slower motion, and drawing under a
    // still pointer, are read at once.
    // While framing, the frame tick and the idle alarm bring the passes.
    if (fastMotion_ && !framing_ && !motionStopped_) {
        const bool moving = now - lastMotion_ < timing_.motionPause;
        using Duration = std::chrono::steady_clock::duration;
        const auto due =
            lastPass_ + (moving ? Duration{timing_.motionFrame} : Duration{timing_.passSpacing});
        if (now < due) {
            const auto look = moving ? std::min(due, lastMotion_ + timing_.motionPause) : due;
            if (!spacedPass_->isActive()) {
                spacedPass_->start(AtLeastOneMillisecond(look - now));
            }
            xcb_flush(sampler_);
            return false;
        }
    }
    if (spacedPass_->isActive()) {
        spacedPass_->stop();
    }
    // Emptied before the reads on the same connection: drawing after this
    // point reports again, drawing before it is in what the reads see. While
    // framing every pass reads anyway, and the damage stays as it is until
    // the pass where the motion stopped.
    if (damaged_ && !framing_) {
        ext::DamageSubtract(sampler_, damage_, XCB_NONE);
        damaged_ = false;
    }
    xcb_flush(sampler_);
    changed_ = false;
    motionStopped_ = false;
    lastPass_ = now;
    return true;
}

bool XcbChangeWatch::Broken() const {
    return xcb_connection_has_error(sampler_) ||
           (record_ && xcb_connection_has_error(record_->xcb.get()));
}
