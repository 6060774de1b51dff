#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "screen/ScreenBackend.h"
#include "screen/wayland/ShareRetry.h"
#include "screen/wayland/SharedMonitor.h"

class PipeWireMonitors;
class QDBusServiceWatcher;
class QObject;
class QTimer;
class ScreenCastSession;

// The screen of a Wayland desktop, read through a ScreenCast session of the
// desktop portal and the PipeWire streams it opens. Begin starts sharing (the
// share dialog shows unless the saved restore token is accepted); until the
// streams run, and whenever they do not, every read is the failure value.
// Reads look at memory only: the newest frame and pointer of each monitor.
//
// Its state, in one place:
//   Idle       before Begin
//   Asking     a session is being set up (the dialog may be showing)
//   Streaming  frames and pointer arrive; the only state that reads
//   Ending     a running share stopped; for a moment the reasons gather
//   Waiting    the share was lost, not by the user: it starts again with the
//              newest token after a wait that doubles, half a second to 30 s
//   Over       sharing ends for this run: the desktop cannot share, or the
//              user said no (the dialog cancelled, the share stopped from
//              the desktop's indicator)
// Standard error gets one line when sharing fails or is lost, and one when a
// lost share is back; never one per attempt.
class WaylandScreen final : public ScreenBackend {
public:
    // `tokenPath` is where the restore token is kept; empty keeps none.
    explicit WaylandScreen(std::string tokenPath);
    ~WaylandScreen() override;
    WaylandScreen(const WaylandScreen&) = delete;
    WaylandScreen& operator=(const WaylandScreen&) = delete;

    // Starts sharing. `parentWindow` parents the share dialog, in the
    // portal's form ("x11:<hex window id>"), or empty.
    void Begin(const std::string& parentWindow);

    bool ReadCursorPos(TPoint& point) override;
    TColor ReadPixel(int x, int y) override;
    // True when a buffer arrived since the last call, or the state changed;
    // the streams' descriptor and the state changes wake the event loop.
    bool TakeChange() override;

    bool Streaming() const;

    // What ended a running share, gathered while Ending.
    struct Ending {
        bool sessionClosed = false;  // the desktop closed the session
        bool pipeWireGone = false;   // the connection to PipeWire broke
        bool portalGone = false;     // the portal left the session bus
        bool streamEnded = false;    // a stream ended or failed
        std::string reason;          // the first one said
    };

private:
    enum class State { Idle, Asking, Streaming, Ending, Waiting, Over };

    void Ask();
    void OnStarted(int fd, const std::vector<SharedMonitor>& monitors);
    void OnFailed(const std::string& reason);
    void OnShareEnding(const std::string& reason, bool Ending::*cause);
    void Settle();
    void Wait();
    void TryAgain();
    void Finish(const std::string& reason);
    void SetState(State state);

    std::string tokenPath_;
    std::string parentWindow_;
    State state_ = State::Idle;
    bool recovering_ = false;  // a lost share is being started again
    std::chrono::steady_clock::time_point streamingSince_;
    Ending ending_;
    ShareRetry retry_;
    std::unique_ptr<QObject> context_;  // owns our signal connections
    std::unique_ptr<QTimer> timer_;     // the moment of Ending, and the waits; idle while sharing
    std::unique_ptr<QDBusServiceWatcher> portalWatch_;
    std::unique_ptr<ScreenCastSession> session_;
    std::unique_ptr<PipeWireMonitors> monitors_;
    bool stateChanged_ = true;       // the first pass shows the failure value
    std::uint64_t buffersSeen_ = 0;  // BuffersTaken at the last change taken
};
