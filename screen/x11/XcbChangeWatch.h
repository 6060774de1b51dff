#pragma once

#include <xcb/record.h>
#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <string>

#include "screen/x11/XcbWatchTiming.h"

class QSocketNotifier;
class QTimer;

// Tells the sampler whether the pixel under the pointer may have changed since
// its last look, so that the event loop can wait while nothing happens. What
// can change it, and what reports it:
//   - drawing anywhere on the screen: DAMAGE on the root window, one event
//     until the damage is emptied again; where XFIXES can say what was
//     drawn, drawing under a still pointer counts only where it touched the
//     pixel last read (Kulvet's own repaint after each pass does not);
//   - the pointer moved, by a device, XTest or another client's warp: a
//     RECORD context on a connection of its own, seeing every MotionNotify;
//   - where RECORD cannot be had or ends: XInput 2.2 raw motion on the root
//     (devices and XTest), and a pointer query on a short tick (warps, which
//     no raw event shows);
//   - touches: XInput 2.2 raw touch events;
//   - drawing that no damage reports (some direct-rendering drivers): a slow
//     heartbeat.
// While the pointer moves, each motion brings a pass that reads whatever was
// drawn, so drawing reports wait for the motion to settle (a frame without
// motion) before anything is asked about them. Fast motion (a 1000 Hz mouse)
// is read once a frame rather than report by report: RECORD's connection is
// left unread between frames, and the server's SYNC alarm on its input idle
// time says when the motion has stopped, for the pass that reads where.
// Each report arrives on a socket or a timer that Qt's loop watches, so the
// loop wakes as soon as one comes. Everything runs on the loop's thread.
class XcbChangeWatch final {
public:
    // Watches through `sampler`, the connection the reads use; `display` is
    // opened once more for RECORD. Null when the server lacks DAMAGE or
    // XInput 2.2: the caller then reads on every pass.
    static std::unique_ptr<XcbChangeWatch> Start(xcb_connection_t* sampler, xcb_window_t root,
                                                 const std::string& display,
                                                 const XcbWatchTiming& timing);
    ~XcbChangeWatch();
    XcbChangeWatch(const XcbChangeWatch&) = delete;
    XcbChangeWatch& operator=(const XcbChangeWatch&) = delete;

    // True when something may have changed since the last true, and the last
    // true is far enough back; otherwise a timer wakes the loop when it is.
    // Empties the damage first, so reads that follow on the sampler
    // connection see every change that a later call will not report.
    bool TakeChange();
    // Where the pass that follows TakeChange found the pointer (not known:
    // off this screen, or the read failed): the pointer tick looks for a
    // pointer elsewhere.
    void NotePointer(bool known, std::int32_t x, std::int32_t y);
    // Where the pointer is likely to be at the next read: where the last
    // motion RECORD reported put it, else where the last pass found it.
    // False when neither is known.
    bool LikelyPointer(std::int32_t& x, std::int32_t& y) const;
    // The sampler connection has failed; the watch reports nothing any more.
    bool Broken() const;

private:
    struct RecordConnection;
    XcbChangeWatch(xcb_connection_t* sampler, xcb_window_t root, std::uint8_t damageEvent,
                   std::uint32_t damage, const XcbWatchTiming& timing);
    // Events in xcb's queue, and with `readSocket` those on the socket too.
    void DrainSampler(bool readSocket);
    void DrainRecord();
    void NoteRecordedPosition(const xcb_record_enable_context_reply_t* reply);
    // Whether the drawing reported since the damage was last emptied touched
    // the pixel the last pass read; empties the damage when it can tell.
    bool DamageTouchesPointer();
    // Raw motion and the pointer tick, where RECORD is missing or has ended.
    bool WatchWithoutRecord();
    // RECORD refused or ended: says so once, and watches without it.
    void FallBackFromRecord();
    void CheckPointer();
    // A motion report came: it and the one before it less than passSpacing
    // apart make the motion fast.
    void NoteMotion();
    // Whether a motion report came less than a frame ago; while one did, the
    // drawing reports wait, and a timer wakes the loop once the motion settles.
    bool FollowMotion(std::chrono::steady_clock::time_point now);
    // Fast motion seen through RECORD: its reports read once a frame, until
    // the idle alarm or a frame without reports ends it.
    void StartFraming();
    void FrameTick();
    void EndFraming();
    // SYNC's idle alarm, where the server has IDLETIME; none otherwise.
    void StartIdleAlarm();

    xcb_connection_t* sampler_;
    xcb_window_t root_;
    std::uint8_t damageEvent_;  // DamageNotify's code on this connection
    std::uint32_t damage_;
    std::uint32_t damagedArea_ = 0;  // an XFIXES region: what the damage held; none without XFIXES
    XcbWatchTiming timing_;
    std::unique_ptr<RecordConnection> record_;
    std::unique_ptr<QSocketNotifier> samplerNotifier_;
    std::unique_ptr<QSocketNotifier> recordNotifier_;
    std::unique_ptr<QTimer> heartbeat_;
    std::unique_ptr<QTimer> pointerTick_;
    std::unique_ptr<QTimer> spacedPass_;     // the pass held back during fast motion
    std::unique_ptr<QTimer> motionSettled_;  // a frame after the last motion report
    std::unique_ptr<QTimer> frameTick_;      // while framing: RECORD read once a frame
    std::uint32_t idleAlarm_ = 0;            // SYNC alarm on IDLETIME; none without it
    std::uint8_t alarmEvent_ = 0;            // AlarmNotify's code on this connection
    bool framing_ = false;        // fast motion: RECORD's notifier off, read by frameTick_
    bool framedReports_ = false;  // reports read since the last frame tick
    bool motionStopped_ = false;  // the idle alarm came: the pass reads where the motion ended
    std::int32_t pointerX_ = -1, pointerY_ = -1;  // where the last pass read
    bool pointerKnown_ = false;
    std::int32_t recordedX_ = 0, recordedY_ = 0;  // the last motion RECORD reported
    bool recordedNewer_ = false;                  // it came after the last pass's pointer read
    bool recordEnded_ = false;  // an error or the end of data on the RECORD connection
    bool damaged_ = false;      // a DamageNotify came since the damage was last emptied
    bool changed_ = true;       // the pointer or anything but drawing; the first look reads
    std::chrono::steady_clock::time_point lastPass_{};
    std::chrono::steady_clock::time_point lastMotion_{};    // when a motion report was last read
    std::chrono::steady_clock::time_point settledAfter_{};  // the report motionSettled_ follows
    bool fastMotion_ = false;
};
