#pragma once

#include <xcb/damage.h>
#include <xcb/record.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

// The few requests of DAMAGE, XFIXES, XInput 2, RECORD and SYNC that the change watch
// makes, sent through libxcb's own request call with the request and reply
// layouts of their headers. Linking the three extension libraries for these
// would map them into every start, about 190 KiB of resident memory.
namespace XcbExtension {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

enum class Name { Damage, XFixes, XInput, Record, Sync };
// The extension's opcodes and first event on this connection; null when the
// server lacks it. Prefetch asks for all of them at once.
void Prefetch(xcb_connection_t* c);
const xcb_query_extension_reply_t* Data(xcb_connection_t* c, Name extension);

Reply<xcb_damage_query_version_reply_t> DamageQueryVersion(xcb_connection_t* c, std::uint32_t major,
                                                           std::uint32_t minor);
bool DamageCreate(xcb_connection_t* c, xcb_damage_damage_t damage, xcb_drawable_t drawable,
                  std::uint8_t level);
// Empties the damage; `parts`, unless none, is set to what it held.
void DamageSubtract(xcb_connection_t* c, xcb_damage_damage_t damage, xcb_xfixes_region_t parts);
void DamageDestroy(xcb_connection_t* c, xcb_damage_damage_t damage);

Reply<xcb_xfixes_query_version_reply_t> XFixesQueryVersion(xcb_connection_t* c, std::uint32_t major,
                                                           std::uint32_t minor);
bool XFixesCreateRegion(xcb_connection_t* c, xcb_xfixes_region_t region);  // an empty one
void XFixesDestroyRegion(xcb_connection_t* c, xcb_xfixes_region_t region);
// The region's rectangles; none when the request failed.
std::optional<std::vector<xcb_rectangle_t>> XFixesFetchRegion(xcb_connection_t* c,
                                                              xcb_xfixes_region_t region);

Reply<xcb_input_xi_query_version_reply_t> XIQueryVersion(xcb_connection_t* c, std::uint16_t major,
                                                         std::uint16_t minor);
// One mask of up to 32 event bits for `device` (bit n is XI2 event type n); 0 clears it.
bool XISelectEvents(xcb_connection_t* c, xcb_window_t window, xcb_input_device_id_t device,
                    std::uint32_t bits);

Reply<xcb_record_query_version_reply_t> RecordQueryVersion(xcb_connection_t* c, std::uint16_t major,
                                                           std::uint16_t minor);
bool RecordCreateContext(xcb_connection_t* c, xcb_record_context_t context,
                         xcb_record_client_spec_t clients, const xcb_record_range_t& range);
// Its replies carry the recorded events for as long as the context is
// enabled, each one all that the server gathered between two of its flushes
// (so one reply may hold many motions); the first says the recording has
// started, the last that it has ended. Read them with xcb_poll_for_reply on
// the returned sequence.
// What a reply to EnableContext carries (its `category`); xcb's header leaves these out.
enum RecordCategory : std::uint8_t {
    kRecordFromServer = 0,  // events and replies the server sent
    kRecordStartOfData = 4,
    kRecordEndOfData = 5,  // the context was disabled or freed: no more replies
};
unsigned int RecordEnableContext(xcb_connection_t* c, xcb_record_context_t context);
void RecordFreeContext(xcb_connection_t* c, xcb_record_context_t context);

// SYNC (no header of libxcb's is needed for these few): the server's
// IDLETIME counter, the milliseconds since the last input event of any
// device, and an alarm on it that sends one AlarmNotify when input has
// paused for a while.
bool SyncInitialize(xcb_connection_t* c);  // 3.0 or later; needed before the rest
// The IDLETIME counter's id, or none.
std::uint32_t SyncIdleTimeCounter(xcb_connection_t* c);
// An alarm on `counter` that reports nothing until armed.
bool SyncCreateAlarm(xcb_connection_t* c, std::uint32_t alarm, std::uint32_t counter);
// One AlarmNotify once the counter is at least `value` (at once if it is
// already), then none until armed again.
void SyncArmAlarm(xcb_connection_t* c, std::uint32_t alarm, std::int64_t value);
void SyncDestroyAlarm(xcb_connection_t* c, std::uint32_t alarm);
constexpr std::uint8_t kSyncAlarmNotify = 1;  // added to the extension's first event

}  // namespace XcbExtension
