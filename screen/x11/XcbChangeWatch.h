#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

// Tells the sampler whether the pixel under the pointer may have changed since
// its last look, so that the event loop can wait while nothing happens. What
// can change it, and what reports it:
//   - drawing anywhere on the screen: DAMAGE on the root window, one event
//     until the damage is emptied again;
//   - the pointer moved by a device or XTest: XInput 2.2 raw motion on the
//     root, for every client's windows;
//   - the pointer warped by another client, which no raw event shows: a RECORD
//     context on a connection of its own, seeing every MotionNotify;
//   - drawing that no damage reports (some direct-rendering drivers): a slow
//     heartbeat.
// Each report arrives on a socket that Qt's loop watches, so the loop wakes as
// soon as one comes. Everything runs on the loop's thread.
class XcbChangeWatch final {
public:
    // Watches through `sampler`, the connection the reads use; `display` is
    // opened once more for RECORD. Null when the server lacks DAMAGE or
    // XInput 2.2: the caller then reads on every pass.
    static std::unique_ptr<XcbChangeWatch> Start(xcb_connection_t* sampler, xcb_window_t root,
                                                 const std::string& display);
    ~XcbChangeWatch();
    XcbChangeWatch(const XcbChangeWatch&) = delete;
    XcbChangeWatch& operator=(const XcbChangeWatch&) = delete;

    // True when something may have changed since the last call. Empties the
    // damage first, so reads that follow on the sampler connection see every
    // change that a later call will not report.
    bool TakeChange();
    // A connection of the watch has failed; it reports nothing any more.
    bool Broken() const;

private:
    struct RecordConnection;
    XcbChangeWatch(xcb_connection_t* sampler, std::uint8_t damageEvent, std::uint32_t damage);
    void DrainSampler();
    void DrainRecord();

    xcb_connection_t* sampler_;
    std::uint8_t damageEvent_;  // DamageNotify's code on this connection
    std::uint32_t damage_;
    std::unique_ptr<RecordConnection> record_;
    std::unique_ptr<QSocketNotifier> samplerNotifier_;
    std::unique_ptr<QSocketNotifier> recordNotifier_;
    std::unique_ptr<QTimer> heartbeat_;
    bool damaged_ = false;  // a DamageNotify came since the damage was last emptied
    bool changed_ = true;   // the first look reads
};
