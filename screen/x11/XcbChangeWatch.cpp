#include "screen/x11/XcbChangeWatch.h"

#include <xcb/xcbext.h>  // xcb_poll_for_reply: each recorded event is a reply

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <utility>

#include "screen/x11/XcbExtensionRequests.h"

namespace {

namespace ext = XcbExtension;

struct DisconnectDeleter {
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

// A full pass now and then, for drawing that no damage reports.
constexpr std::chrono::milliseconds kHeartbeat{1000};
// Without RECORD a warp is seen only by reading: about once a frame.
constexpr std::chrono::milliseconds kWarpWatchWithoutRecord{16};

// XInput 2.2, which also delivers raw events while another client holds a
// grab; 2.0 would lose them.
bool SelectRawPointerEvents(xcb_connection_t* c, xcb_window_t root) {
    const auto version = ext::XIQueryVersion(c, 2, 2);
    if (!version || version->major_version < 2 ||
        (version->major_version == 2 && version->minor_version < 2)) {
        return false;
    }
    return ext::XISelectEvents(
        c, root, XCB_INPUT_DEVICE_ALL_MASTER,
        XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_BEGIN |
            XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_UPDATE | XCB_INPUT_XI_EVENT_MASK_RAW_TOUCH_END);
}

}  // namespace

// RECORD's EnableContext never returns on its connection: each recorded event
// comes as one more reply to it, so it needs a connection of its own.
struct XcbChangeWatch::RecordConnection {
    std::unique_ptr<xcb_connection_t, DisconnectDeleter> xcb;
    unsigned int enableSequence = 0;

    static std::unique_ptr<RecordConnection> Start(xcb_connection_t* sampler,
                                                   const std::string& display) {
        if (ext::Data(sampler, ext::Name::Record) == nullptr ||
            !ext::RecordQueryVersion(sampler, 1, 13)) {
            return nullptr;
        }
        // The context belongs to the sampler connection and ends with it.
        const xcb_record_context_t context = xcb_generate_id(sampler);
        xcb_record_range_t range{};
        range.device_events.first = XCB_MOTION_NOTIFY;
        range.device_events.last = XCB_MOTION_NOTIFY;
        if (!ext::RecordCreateContext(sampler, context, XCB_RECORD_CS_ALL_CLIENTS, range)) {
            return nullptr;
        }
        auto record = std::make_unique<RecordConnection>();
        record->xcb.reset(xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr));
        if (xcb_connection_has_error(record->xcb.get())) {
            ext::RecordFreeContext(sampler, context);
            return nullptr;
        }
        record->enableSequence = ext::RecordEnableContext(record->xcb.get(), context);
        xcb_flush(record->xcb.get());
        return record;
    }
};

std::unique_ptr<XcbChangeWatch> XcbChangeWatch::Start(xcb_connection_t* sampler, xcb_window_t root,
                                                      const std::string& display) {
    if (QCoreApplication::instance() == nullptr) {
        return nullptr;  // no event loop to wake
    }
    ext::Prefetch(sampler);
    const xcb_query_extension_reply_t* damageExtension = ext::Data(sampler, ext::Name::Damage);
    if (damageExtension == nullptr || ext::Data(sampler, ext::Name::XInput) == nullptr) {
        return nullptr;
    }
    // The server refuses DAMAGE requests until the version has been asked.
    if (!ext::DamageQueryVersion(sampler, 1, 1) || !SelectRawPointerEvents(sampler, root)) {
        return nullptr;
    }
    // NonEmpty: one event, then none until the damage is emptied, however
    // much is drawn meanwhile. Creating it reports the whole root once.
    const std::uint32_t damage = xcb_generate_id(sampler);
    if (!ext::DamageCreate(sampler, damage, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY)) {
        return nullptr;
    }
    const auto damageEvent =
        static_cast<std::uint8_t>(damageExtension->first_event + XCB_DAMAGE_NOTIFY);
    std::unique_ptr<XcbChangeWatch> watch(new XcbChangeWatch(sampler, damageEvent, damage));
    watch->record_ = RecordConnection::Start(sampler, display);

    XcbChangeWatch* self = watch.get();
    watch->samplerNotifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(sampler), QSocketNotifier::Read);
    QObject::connect(watch->samplerNotifier_.get(), &QSocketNotifier::activated,
                     watch->samplerNotifier_.get(), [self] { self->DrainSampler(); });
    if (watch->record_) {
        watch->recordNotifier_ = std::make_unique<QSocketNotifier>(
            xcb_get_file_descriptor(watch->record_->xcb.get()), QSocketNotifier::Read);
        QObject::connect(watch->recordNotifier_.get(), &QSocketNotifier::activated,
                         watch->recordNotifier_.get(), [self] { self->DrainRecord(); });
    }
    watch->heartbeat_ = std::make_unique<QTimer>();
    watch->heartbeat_->setInterval(watch->record_ ? kHeartbeat : kWarpWatchWithoutRecord);
    watch->heartbeat_->setTimerType(watch->record_ ? Qt::CoarseTimer : Qt::PreciseTimer);
    QObject::connect(watch->heartbeat_.get(), &QTimer::timeout, watch->heartbeat_.get(),
                     [self] { self->changed_ = true; });
    watch->heartbeat_->start();
    xcb_flush(sampler);
    return watch;
}

XcbChangeWatch::XcbChangeWatch(xcb_connection_t* sampler, std::uint8_t damageEvent,
                               std::uint32_t damage)
    : sampler_(sampler), damageEvent_(damageEvent), damage_(damage) {}

// The notifiers go before the connections whose descriptors they watch.
XcbChangeWatch::~XcbChangeWatch() {
    heartbeat_.reset();
    recordNotifier_.reset();
    samplerNotifier_.reset();
    record_.reset();
}

void XcbChangeWatch::DrainSampler() {
    // Replies to the reads may have taken events off the socket into xcb's
    // queue, where the notifier cannot see them; polling takes both.
    while (xcb_generic_event_t* event = xcb_poll_for_event(sampler_)) {
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == damageEvent_) {
            damaged_ = true;
        }
        if (type != 0) {  // damage or raw pointer events; errors change nothing
            changed_ = true;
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
        changed_ = true;  // a pointer motion, or the start or end of recording
        std::free(reply);
        std::free(error);
        reply = nullptr;
        error = nullptr;
    }
    if (xcb_connection_has_error(c)) {
        recordNotifier_->setEnabled(false);
        changed_ = true;
    }
}

bool XcbChangeWatch::TakeChange() {
    DrainSampler();
    if (record_) {
        DrainRecord();
    }
    // Emptied before the reads on the same connection: drawing after this
    // point reports again, drawing before it is in what the reads see.
    if (damaged_) {
        ext::DamageSubtractAll(sampler_, damage_);
        damaged_ = false;
    }
    xcb_flush(sampler_);
    return std::exchange(changed_, false);
}

bool XcbChangeWatch::Broken() const {
    return xcb_connection_has_error(sampler_) ||
           (record_ && xcb_connection_has_error(record_->xcb.get()));
}
