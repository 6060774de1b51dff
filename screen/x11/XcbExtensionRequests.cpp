/*
 * Speaks to the X server's DAMAGE, XFIXES, XInput, RECORD and SYNC extensions through libxcb's
 * core calls, laying the request bodies out here. A request function fills a zeroed body and hands
 * it to one shared sender, which returns the sequence number. From there a request takes one of
 * three paths: wait for a reply, wait to learn whether an error came, or go on at once and let an
 * error arrive among the connection's events. Callers choose the ids of the objects they create,
 * and must know that an extension is present before using its requests.
 */
#include "screen/x11/XcbExtensionRequests.h"

#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace XcbExtension {
namespace {

// libxcb keeps each extension's data per connection under this record.
xcb_extension_t damage{"DAMAGE", 0};
xcb_extension_t xfixes{"XFIXES", 0};
xcb_extension_t xinput{"XInputExtension", 0};
xcb_extension_t record{"RECORD", 0};
xcb_extension_t sync{"SYNC", 0};

// libxcb stores an index in the record when it first meets it and finds its cached data by that
// index, so these must be the same mutable objects on each call, not copies.
xcb_extension_t* Extension(Name name) {
    switch (name) {
        case Name::Damage:
            return &damage;
        case Name::XFixes:
            return &xfixes;
        case Name::XInput:
            return &xinput;
        case Name::Record:
            return &record;
        case Name::Sync:
            return &sync;
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new name is left out above.
    return nullptr;
}

struct Part {
    const void* data;
    std::size_t size;
};

// The request's fixed part (whose first four bytes, opcodes and length,
// libxcb fills in) and its lists, each padded to four bytes.
unsigned int Send(xcb_connection_t* c, Name name, std::uint8_t opcode, bool hasReply, int flags,
                  std::initializer_list<Part> parts) {
    // Room for three parts at most, which RecordCreateContext uses up. A request with a fourth
    // needs a larger array, as nothing below checks the count.
    iovec vector[2 + 2 * 3]{};  // libxcb's two slots first, then a part and its padding each
    int count = 0;
    for (const Part& part : parts) {
        // libxcb writes the opcodes and the length into the first part through this pointer, so
        // that part must be writable storage of at least four bytes; the callers pass a local
        // body.
        vector[2 + count++] = {const_cast<void*>(part.data), part.size};
        // The bytes missing to a multiple of four: a size of 14 gives 2, a size of 32 gives 0.
        // libxcb puts zero bytes of its own where the pointer is null, and takes three at most.
        vector[2 + count++] = {nullptr, -part.size & 3};
    }
    // The count leaves out the two slots in front. A wrong reply flag would upset libxcb's
    // matching of replies to requests.
    const xcb_protocol_request_t request{static_cast<std::size_t>(count), Extension(name), opcode,
                                         static_cast<std::uint8_t>(hasReply ? 0 : 1)};
    // The pointer skips the two slots, which libxcb may fill by stepping back from it. If the
    // server lacks the extension, libxcb shuts the whole connection down instead of sending, so
    // Data has to be asked first.
    return xcb_send_request(c, flags, vector + 2, &request);
}

// Blocks until the server has answered. An error and a lost connection both give an empty reply;
// the error's details are dropped. T must match the request that the sequence number belongs to,
// since the cast checks nothing.
template <typename T>
Reply<T> WaitForReply(xcb_connection_t* c, unsigned int sequence) {
    xcb_generic_error_t* error = nullptr;
    Reply<T> reply(static_cast<T*>(xcb_wait_for_reply(c, sequence, &error)));
    std::free(error);
    return reply;
}

// For requests without a reply that were sent with XCB_REQUEST_CHECKED; without that flag an error
// would go to the event queue instead. It costs a round trip, so it serves setting up rather than
// frequent calls.
bool Succeeded(xcb_connection_t* c, unsigned int sequence) {
    xcb_generic_error_t* error = xcb_request_check(c, xcb_void_cookie_t{sequence});
    std::free(error);
    return error == nullptr;
}

// DAMAGE and XFIXES ask their version alike: the client's major and minor
// as two 32-bit numbers.
template <typename Request, typename T>
Reply<T> QueryVersion(xcb_connection_t* c, Name name, std::uint8_t opcode, std::uint32_t major,
                      std::uint32_t minor) {
    Request body{};
    body.client_major_version = major;
    body.client_minor_version = minor;
    return WaitForReply<T>(
        c, Send(c, name, opcode, true, XCB_REQUEST_CHECKED, {{&body, sizeof body}}));
}

}  // namespace

// Sends the five queries without waiting for their answers, so that later calls of Data share
// about one round trip instead of taking one each.
void Prefetch(xcb_connection_t* c) {
    for (const Name name : {Name::Damage, Name::XFixes, Name::XInput, Name::Record, Name::Sync}) {
        xcb_prefetch_extension_data(c, Extension(name));
    }
}

// Waits for the answer if it is not there yet. Null stands both for an extension the server lacks
// and for a failed connection. The record belongs to libxcb's cache and must not be freed.
const xcb_query_extension_reply_t* Data(xcb_connection_t* c, Name name) {
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, Extension(name));
    return data != nullptr && data->present ? data : nullptr;
}

Reply<xcb_damage_query_version_reply_t> DamageQueryVersion(xcb_connection_t* c, std::uint32_t major,
                                                           std::uint32_t minor) {
    return QueryVersion<xcb_damage_query_version_request_t, xcb_damage_query_version_reply_t>(
        c, Name::Damage, XCB_DAMAGE_QUERY_VERSION, major, minor);
}

bool DamageCreate(xcb_connection_t* c, xcb_damage_damage_t damageId, xcb_drawable_t drawable,
                  std::uint8_t level) {
    xcb_damage_create_request_t body{};
    body.damage = damageId;
    body.drawable = drawable;
    body.level = level;
    return Succeeded(c, Send(c, Name::Damage, XCB_DAMAGE_CREATE, false, XCB_REQUEST_CHECKED,
                             {{&body, sizeof body}}));
}

// With no repair region named, the server takes all the damage out and stores what it held in
// `parts`, or drops it when `parts` is XCB_NONE. Nothing is waited for: the server handles a
// connection's requests in order, so a fetch of the region sent afterwards sees the result.
void DamageSubtract(xcb_connection_t* c, xcb_damage_damage_t damageId, xcb_xfixes_region_t parts) {
    xcb_damage_subtract_request_t body{};
    body.damage = damageId;
    body.repair = XCB_NONE;
    body.parts = parts;
    Send(c, Name::Damage, XCB_DAMAGE_SUBTRACT, false, 0, {{&body, sizeof body}});
}

void DamageDestroy(xcb_connection_t* c, xcb_damage_damage_t damageId) {
    xcb_damage_destroy_request_t body{};
    body.damage = damageId;
    Send(c, Name::Damage, XCB_DAMAGE_DESTROY, false, 0, {{&body, sizeof body}});
}

Reply<xcb_xfixes_query_version_reply_t> XFixesQueryVersion(xcb_connection_t* c, std::uint32_t major,
                                                           std::uint32_t minor) {
    return QueryVersion<xcb_xfixes_query_version_request_t, xcb_xfixes_query_version_reply_t>(
        c, Name::XFixes, XCB_XFIXES_QUERY_VERSION, major, minor);
}

bool XFixesCreateRegion(xcb_connection_t* c, xcb_xfixes_region_t region) {
    xcb_xfixes_create_region_request_t body{};
    body.region = region;
    return Succeeded(c, Send(c, Name::XFixes, XCB_XFIXES_CREATE_REGION, false, XCB_REQUEST_CHECKED,
                             {{&body, sizeof body}}));
}

void XFixesDestroyRegion(xcb_connection_t* c, xcb_xfixes_region_t region) {
    xcb_xfixes_destroy_region_request_t body{};
    body.region = region;
    Send(c, Name::XFixes, XCB_XFIXES_DESTROY_REGION, false, 0, {{&body, sizeof body}});
}

// An empty region gives an empty vector, while a failed request gives no value, so a caller can
// tell "nothing" from "not known".
std::optional<std::vector<xcb_rectangle_t>> XFixesFetchRegion(xcb_connection_t* c,
                                                              xcb_xfixes_region_t region) {
    xcb_xfixes_fetch_region_request_t body{};
    body.region = region;
    const auto reply = WaitForReply<xcb_xfixes_fetch_region_reply_t>(
        c, Send(c, Name::XFixes, XCB_XFIXES_FETCH_REGION, true, XCB_REQUEST_CHECKED,
                {{&body, sizeof body}}));
    if (!reply) {
        return std::nullopt;
    }
    // The rectangles follow the reply's fixed part; its length counts them in
    // four-byte units, two to a rectangle.
    const auto* first = reinterpret_cast<const xcb_rectangle_t*>(reply.get() + 1);
    // Three rectangles of eight bytes make 24 bytes, a length of 6, and 6 / 2 gives 3 again.
    return std::vector<xcb_rectangle_t>(first, first + reply->length / 2);
}

Reply<xcb_input_xi_query_version_reply_t> XIQueryVersion(xcb_connection_t* c, std::uint16_t major,
                                                         std::uint16_t minor) {
    xcb_input_xi_query_version_request_t body{};
    body.major_version = major;
    body.minor_version = minor;
    return WaitForReply<xcb_input_xi_query_version_reply_t>(
        c, Send(c, Name::XInput, XCB_INPUT_XI_QUERY_VERSION, true, XCB_REQUEST_CHECKED,
                {{&body, sizeof body}}));
}

// Replaces what this client had selected for the same device and window, so `bits` must hold all
// the event types wanted, not just new ones.
bool XISelectEvents(xcb_connection_t* c, xcb_window_t window, xcb_input_device_id_t device,
                    std::uint32_t bits) {
    xcb_input_xi_select_events_request_t body{};
    body.window = window;
    body.num_mask = 1;
    // The mask is a list of bytes on the wire, event type n in bit n % 8 of
    // byte n / 8, whatever the byte order of the client or the server.
    struct {
        // The header's second number is the mask's length in four-byte units. Type 17, for
        // example, is bit 17 of `bits`; shifted right by 16 it becomes bit 1 of the third byte, as
        // 17 / 8 is 2 and 17 % 8 is 1.
        xcb_input_event_mask_t header;
        std::uint8_t bytes[4];
    } mask{{device, 1},
           {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
            static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)}};
    return Succeeded(c, Send(c, Name::XInput, XCB_INPUT_XI_SELECT_EVENTS, false,
                             XCB_REQUEST_CHECKED, {{&body, sizeof body}, {&mask, sizeof mask}}));
}

Reply<xcb_record_query_version_reply_t> RecordQueryVersion(xcb_connection_t* c, std::uint16_t major,
                                                           std::uint16_t minor) {
    xcb_record_query_version_request_t body{};
    body.major_version = major;
    body.minor_version = minor;
    return WaitForReply<xcb_record_query_version_reply_t>(
        c, Send(c, Name::Record, XCB_RECORD_QUERY_VERSION, true, XCB_REQUEST_CHECKED,
                {{&body, sizeof body}}));
}

// The two counts in the body tell the server how to split what follows, so the client
// specification has to come before the range.
bool RecordCreateContext(xcb_connection_t* c, xcb_record_context_t context,
                         xcb_record_client_spec_t clients, const xcb_record_range_t& range) {
    xcb_record_create_context_request_t body{};
    body.context = context;
    body.num_client_specs = 1;
    body.num_ranges = 1;
    return Succeeded(
        c, Send(c, Name::Record, XCB_RECORD_CREATE_CONTEXT, false, XCB_REQUEST_CHECKED,
                {{&body, sizeof body}, {&clients, sizeof clients}, {&range, sizeof range}}));
}

// Returns the sequence number instead of waiting, because the server answers this one request with
// a series of replies for as long as the context is enabled. The caller collects them under that
// number.
unsigned int RecordEnableContext(xcb_connection_t* c, xcb_record_context_t context) {
    xcb_record_enable_context_request_t body{};
    body.context = context;
    return Send(c, Name::Record, XCB_RECORD_ENABLE_CONTEXT, true, XCB_REQUEST_CHECKED,
                {{&body, sizeof body}});
}

void RecordFreeContext(xcb_connection_t* c, xcb_record_context_t context) {
    xcb_record_free_context_request_t body{};
    body.context = context;
    Send(c, Name::Record, XCB_RECORD_FREE_CONTEXT, false, 0, {{&body, sizeof body}});
}

namespace {

// SYNC's requests and their values, as the protocol lays them out.
enum SyncOpcode : std::uint8_t {
    kSyncInitialize = 0,
    kSyncListSystemCounters = 1,
    kSyncCreateAlarm = 8,
    kSyncChangeAlarm = 9,
    kSyncDestroyAlarm = 11,
};
// Each bit announces one value in the list, and the server reads the list in rising bit order, so
// values must be appended in the order of these lines.
enum SyncAlarmValue : std::uint32_t {
    kAlarmCounter = 1u << 0,
    kAlarmValueType = 1u << 1,
    kAlarmValue = 1u << 2,
    kAlarmTestType = 1u << 3,
    kAlarmDelta = 1u << 4,
    kAlarmEvents = 1u << 5,
};
constexpr std::uint32_t kValueAbsolute = 0;
// True whenever the counter is at or above the value, so an alarm armed after the counter has
// passed it triggers at once instead of waiting for a crossing.
constexpr std::uint32_t kTestPositiveComparison = 2;

// Left zeroed by the callers, since libxcb fills it in while sending. It is also the whole of a
// request without arguments, as in SyncIdleTimeCounter.
struct SyncRequestHeader {
    std::uint8_t majorOpcode, minorOpcode;
    std::uint16_t length;
};
struct SyncInitializeRequest {
    SyncRequestHeader header;
    std::uint8_t major, minor;
    std::uint8_t pad[2];
};
// Padded to 32 bytes, the fixed size of an X reply.
struct SyncInitializeReply {
    std::uint8_t responseType, pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint8_t major, minor;
    std::uint8_t pad1[22];
};
// Must stay 32 bytes long: the counters are found right behind it by stepping one whole struct on.
struct SyncListSystemCountersReply {
    std::uint8_t responseType, pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t count;
    std::uint8_t pad1[20];
};
// An alarm's id and which values follow, then the values, four bytes each
// (eight for the 64-bit ones, high half first), in the order of their bits.
struct SyncAlarmRequest {
    SyncRequestHeader header;
    std::uint32_t alarm;
    std::uint32_t valueMask;
};

// `values` must hold exactly the words that `valueMask` announces, two for a 64-bit one.
// `sequence` may be null when the caller does not check the outcome.
void SendAlarm(xcb_connection_t* c, std::uint8_t opcode, std::uint32_t alarm,
               std::uint32_t valueMask, const std::vector<std::uint32_t>& values, int flags,
               unsigned int* sequence) {
    SyncAlarmRequest body{};
    body.alarm = alarm;
    body.valueMask = valueMask;
    const unsigned int sent =
        Send(c, Name::Sync, opcode, false, flags,
             {{&body, sizeof body}, {values.data(), values.size() * sizeof(std::uint32_t)}});
    if (sequence != nullptr) {
        *sequence = sent;
    }
}

// 0x7FFFFFFF becomes {0, 0x7FFFFFFF}. The step through an unsigned type keeps the shift from
// dragging a negative sign along.
std::vector<std::uint32_t> Int64(std::int64_t value) {
    return {static_cast<std::uint32_t>(static_cast<std::uint64_t>(value) >> 32),
            static_cast<std::uint32_t>(value)};
}

}  // namespace

// The protocol wants this exchange before a client's other SYNC requests. No answer counts as no
// support.
bool SyncInitialize(xcb_connection_t* c) {
    SyncInitializeRequest body{};
    body.major = 3;
    body.minor = 1;
    const auto reply = WaitForReply<SyncInitializeReply>(
        c, Send(c, Name::Sync, kSyncInitialize, true, XCB_REQUEST_CHECKED, {{&body, sizeof body}}));
    return reply && reply->major >= 3;
}

// XCB_NONE means either that the request failed or that the server has no such counter.
std::uint32_t SyncIdleTimeCounter(xcb_connection_t* c) {
    SyncRequestHeader body{};
    const auto reply = WaitForReply<SyncListSystemCountersReply>(
        c, Send(c, Name::Sync, kSyncListSystemCounters, true, XCB_REQUEST_CHECKED,
                {{&body, sizeof body}}));
    if (!reply) {
        return XCB_NONE;
    }
    // Each counter: its id, its resolution (eight bytes), the name's length
    // (two bytes) and the name, padded to four bytes.
    const auto* at = reinterpret_cast<const std::uint8_t*>(reply.get() + 1);
    const std::uint8_t* end = at + std::size_t{reply->length} * 4;
    constexpr std::string_view kIdleTime = "IDLETIME";
    // 14 bytes are the part of an entry before its name. Checking them here, and the name below,
    // keeps a wrong count or length from leading the reads past the reply.
    for (std::uint32_t i = 0; i < reply->count && at + 14 <= end; ++i) {
        std::uint32_t counter;
        std::uint16_t nameLength;
        std::memcpy(&counter, at, sizeof counter);
        std::memcpy(&nameLength, at + 12, sizeof nameLength);
        const std::uint8_t* name = at + 14;
        if (name + nameLength > end) {
            break;
        }
        // The whole name has to match, so a counter whose name merely contains this one is passed
        // over.
        if (std::string_view(reinterpret_cast<const char*>(name), nameLength) == kIdleTime) {
            return counter;
        }
        // Rounds the entry up to four bytes: a name of 8 gives 25, cut to 24, and a name of 10
        // gives 27, also cut to 24.
        at += (14 + nameLength + 3) & ~std::size_t{3};
    }
    return XCB_NONE;
}

namespace {

// Value type, value, test, delta and events, for the mask below.
std::vector<std::uint32_t> AlarmTest(std::int64_t value, bool events) {
    std::vector<std::uint32_t> values{kValueAbsolute};
    for (const std::uint32_t half : Int64(value)) {
        values.push_back(half);
    }
    values.push_back(kTestPositiveComparison);
    for (const std::uint32_t half : Int64(0)) {
        values.push_back(half);  // no delta: the alarm stops once it has triggered
    }
    values.push_back(events ? 1 : 0);
    return values;
}
// Goes with AlarmTest's list, so change the two together. The counter is left out because only
// creation names it.
constexpr std::uint32_t kAlarmTest =
    kAlarmValueType | kAlarmValue | kAlarmTestType | kAlarmDelta | kAlarmEvents;

}  // namespace

bool SyncCreateAlarm(xcb_connection_t* c, std::uint32_t alarm, std::uint32_t counter) {
    // A value the counter does not reach (24 days idle), so the alarm waits
    // without waking the server. The server schedules its wake-up for the
    // value less the idle time in an int: a larger value would wrap, to a
    // wake-up at once.
    std::vector<std::uint32_t> values{counter};
    for (const std::uint32_t v : AlarmTest(0x7FFFFFFF, false)) {
        values.push_back(v);
    }
    unsigned int sequence = 0;
    SendAlarm(c, kSyncCreateAlarm, alarm, kAlarmCounter | kAlarmTest, values, XCB_REQUEST_CHECKED,
              &sequence);
    return Succeeded(c, sequence);
}

// Sends the whole test again, as an alarm that has triggered needs arming anew for the next wait.
// The counter given at creation stays. `value` is in the counter's own unit, and there is no round
// trip.
void SyncArmAlarm(xcb_connection_t* c, std::uint32_t alarm, std::int64_t value) {
    SendAlarm(c, kSyncChangeAlarm, alarm, kAlarmTest, AlarmTest(value, true), 0, nullptr);
}

void SyncDestroyAlarm(xcb_connection_t* c, std::uint32_t alarm) {
    SyncRequestHeader header{};
    struct {
        SyncRequestHeader header;
        std::uint32_t alarm;
    } body{header, alarm};
    Send(c, Name::Sync, kSyncDestroyAlarm, false, 0, {{&body, sizeof body}});
}

}  // namespace XcbExtension
