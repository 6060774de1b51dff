#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "screen/ScreenBackend.h"
#include "screen/wayland/MonitorSet.h"
#include "screen/wayland/ShareEnding.h"
#include "screen/wayland/ShareRetry.h"
#include "screen/wayland/SharedMonitor.h"

class MonitorSetWatch;
class PipeWireMonitors;
class QDBusServiceWatcher;
class QFileSystemWatcher;
class QObject;
class QTimer;
class ScreenCastSession;

// The screen of a Wayland desktop, read through a ScreenCast session of the
// desktop portal and the PipeWire streams it opens. Begin starts sharing (the
// share dialog shows unless the restore token kept for the monitors present
// is accepted); until the streams run, and whenever they do not, every read
// is the failure value. Reads look at memory only: the newest frame and
// pointer of each monitor.
//
// Its state, in one place:
//   Idle       before Begin
//   Asking     the monitors present are named, then a session is set up for
//              them (the dialog may be showing)
//   Streaming  frames and pointer arrive; the only state that reads. When a
//              monitor joins that the share does not hold, a share of the new
//              set is asked for beside it and takes its place once it runs.
//   Ending     a running share stopped; for a moment the reasons gather
//   Waiting    the share was lost, not by the user: it starts again with the
//              newest token. While PipeWire or the portal is away, it waits
//              for them to return (PipeWire's socket folder and the bus are
//              watched); once they are back, after a quarter second, and
//              again every quarter second while they start (5 s). Attempts
//              that fail later wait twice as long each time, half a second
//              to 30 s. (At once when the displays changed.)
//   Over       sharing ends: the desktop cannot share, or the user said no
//              (the share stopped from the desktop's indicator: for this run;
//              the dialog cancelled: until the set of monitors changes)
// Standard error gets one line when sharing fails or is lost, and one when a
// lost share is back; never one per attempt.
class WaylandScreen final : public ScreenBackend {
public:
    // `tokenPath` is where the restore tokens are kept; empty keeps none.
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

private:
    enum class State { Idle, Asking, Streaming, Ending, Waiting, Over };

    void Ask();
    std::unique_ptr<ScreenCastSession> Share(const MonitorSet& set, bool joining);
    void OnIdentified(const MonitorSet& set);
    void OnDisplayChange();
    void OnStarted(int fd, const std::vector<SharedMonitor>& monitors, const MonitorSet& set,
                   bool joining);
    void OnFailed(const std::string& reason, const MonitorSet& set, const std::string& token,
                  bool joining);
    void OnShareEnding(const std::string& reason, bool ShareEnding::*cause);
    void Settle();
    void Wait();
    void RestUntilTheServicesReturn();
    void TryAgain();
    void Finish(const std::string& reason);
    void SetState(State state);

    std::string tokenPath_;
    std::string parentWindow_;
    State state_ = State::Idle;
    bool recovering_ = false;  // a lost share is being started again
    // An attempt of this recovery used the token up without getting a share:
    // asking again would bring the dialog, which only the user's own start may.
    bool tokenBurnt_ = false;
    // Over until the monitors present are no longer `refusedSet_`.
    bool untilTheSetChanges_ = false;
    MonitorSet refusedSet_;
    std::chrono::steady_clock::time_point streamingSince_;
    std::chrono::steady_clock::time_point endedAt_;
    std::chrono::steady_clock::time_point askedAt_;  // the newest session asked for
    std::optional<std::chrono::steady_clock::time_point> lastDisplayChange_;
    ShareEnding ending_;
    ShareRetry retry_;
    MonitorSet covered_;                // the monitors present that the running share holds
    std::unique_ptr<QObject> context_;  // owns our signal connections
    std::unique_ptr<QTimer> timer_;     // the moment of Ending, and the waits; idle while sharing
    std::unique_ptr<QTimer> displayTimer_;  // lets a burst of display changes end; idle otherwise
    std::unique_ptr<QDBusServiceWatcher> portalWatch_;
    // PipeWire's socket folders, watched only while waiting for it to return.
    std::unique_ptr<QFileSystemWatcher> socketFolders_;
    // PipeWire or the portal went away during this loss and is not yet seen back.
    bool servicesAway_ = false;
    std::optional<std::chrono::steady_clock::time_point> servicesBackAt_;
    std::unique_ptr<MonitorSetWatch> monitorSets_;
    std::unique_ptr<ScreenCastSession> session_;
    std::unique_ptr<ScreenCastSession> joining_;  // a share of a set with a new monitor
    std::unique_ptr<PipeWireMonitors> monitors_;
    unsigned shares_ = 0;            // the running share's PipeWireMonitors, counted
    bool stateChanged_ = true;       // the first pass shows the failure value
    std::uint64_t buffersSeen_ = 0;  // BuffersTaken at the last change taken
};
