#include "screen/wayland/WaylandScreen.h"
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "screen/wayland/MonitorSetWatch.h"
#include "screen/wayland/PipeWireMonitors.h"
#include "screen/wayland/PipeWireSocket.h"
#include "screen/wayland/RestoreToken.h"
#include "screen/wayland/ScreenCastSession.h"

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// Long enough for the desktop's word on a share that stopped (its session
// closed) to arrive beside PipeWire's, and for the display change that came
// with it; short against the wait that follows.
constexpr std::chrono::milliseconds kEndingGathers{1000};
// A burst of display changes (one screen at a time) is over after this.
constexpr std::chrono::milliseconds kDisplaysSettle{250};
// Once the services are back, their own start (WirePlumber, the desktop's
// streams) takes a moment: the first attempt comes this long after PipeWire's
// socket appears (which also lets the burst of changes in its folder end),
// and attempts that fail in the first seconds are retried this soon, without
// making the waits grow.
constexpr std::chrono::milliseconds kServicesBackRetry{250};
constexpr std::chrono::milliseconds kServicesStarting{5000};

constexpr const char* kUnavailable = "the live colour is unavailable: ";
constexpr const char* kAgainWhenItCan = "; Kulvet shares the screen again when it can.";

void Say(const std::string& line) {
    std::fprintf(stderr, "kulvet: %s\n", line.c_str());
}

// Whether the portal can answer: on the session bus now, or started by it on demand.
bool PortalReachable() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr && (bus->isServiceRegistered(kPortal).value() ||
                              bus->activatableServiceNames().value().contains(kPortal));
}

// Whether the services a share needs are there: the portal, and PipeWire
// answering where libpipewire finds it. A socket file alone is not enough: a
// killed PipeWire leaves it behind, and asking the portal then makes the
// desktop fail the restore and show its share dialog instead.
bool ServicesUp() {
    return PortalReachable() && PipeWireAnswers(PipeWireSocketPaths());
}

// Destroys what `owned` holds once the current event is over: it may be the
// object whose callback is running.
template <typename T>
void DestroyLater(QObject* context, std::unique_ptr<T>& owned) {
    if (owned) {
        std::shared_ptr<T> doomed(std::move(owned));
        QTimer::singleShot(0, context, [doomed] {});
    }
}

}  // namespace

WaylandScreen::WaylandScreen(std::string tokenPath)
    : tokenPath_(std::move(tokenPath)),
      context_(std::make_unique<QObject>()),
      timer_(std::make_unique<QTimer>()),
      displayTimer_(std::make_unique<QTimer>()) {
    timer_->setSingleShot(true);
    displayTimer_->setSingleShot(true);
    QObject::connect(displayTimer_.get(), &QTimer::timeout, context_.get(), [this] {
        monitorSets_->Identify([this](const MonitorSet& set) { OnIdentified(set); });
    });
    monitorSets_ = std::make_unique<MonitorSetWatch>([this] { OnDisplayChange(); });

    // The portal leaving the bus ends its sessions; its return is worth an attempt at once.
    portalWatch_ = std::make_unique<QDBusServiceWatcher>(
        kPortal, QDBusConnection::sessionBus(),
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(
        portalWatch_.get(), &QDBusServiceWatcher::serviceUnregistered, context_.get(), [this] {
            DestroyLater(context_.get(), joining_);
            if (state_ == State::Streaming || state_ == State::Ending) {
                OnShareEnding("the desktop portal went away", &ShareEnding::portalGone);
            } else if (state_ == State::Asking) {
                // Its dialog, if up, went with it.
                DestroyLater(context_.get(), session_);
                if (!std::exchange(recovering_, true)) {
                    Say(std::string(kUnavailable) + "the desktop portal went away" +
                        kAgainWhenItCan);
                }
                Wait();
            }
        });
    QObject::connect(portalWatch_.get(), &QDBusServiceWatcher::serviceRegistered, context_.get(),
                     [this] {
                         if (state_ == State::Waiting) {
                             TryAgain();
                         }
                     });
}

WaylandScreen::~WaylandScreen() {
    monitors_.reset();
    joining_.reset();
    session_.reset();  // closes the session
}

void WaylandScreen::Begin(const std::string& parentWindow) {
    if (state_ != State::Idle) {
        return;
    }
    parentWindow_ = parentWindow;
    Ask();
}

void WaylandScreen::SetState(State state) {
    state_ = state;
    stateChanged_ = true;  // one pass shows what the reads give now
}

// First the monitors present, which pick the token; then the session.
void WaylandScreen::Ask() {
    SetState(State::Asking);
    DestroyLater(context_.get(), session_);
    monitorSets_->Identify([this](const MonitorSet& set) { OnIdentified(set); });
}

std::unique_ptr<ScreenCastSession> WaylandScreen::Share(const MonitorSet& set, bool joining) {
    const std::string token = tokenPath_.empty() ? "" : LoadRestoreToken(tokenPath_, set.Key());
    ScreenCastSession::Handlers handlers;
    handlers.onStarted = [this, set, joining](int fd, std::vector<SharedMonitor> monitors) {
        OnStarted(fd, monitors, set, joining);
    };
    handlers.onFailed = [this, set, token, joining](const std::string& reason) {
        OnFailed(reason, set, token, joining);
    };
    handlers.onEnded = [this] {
        OnShareEnding("the desktop closed the screen share", &ShareEnding::sessionClosed);
    };
    handlers.onRestoreToken = [this, set](const std::string& token) {
        if (!tokenPath_.empty() && !SaveRestoreToken(tokenPath_, set.Key(), token)) {
            Say("could not keep the screen share permission in " + tokenPath_);
        }
    };
    askedAt_ = std::chrono::steady_clock::now();
    auto session = std::make_unique<ScreenCastSession>(token, std::move(handlers));
    session->Begin(parentWindow_);
    return session;
}

void WaylandScreen::OnDisplayChange() {
    lastDisplayChange_ = std::chrono::steady_clock::now();
    // Qt hears of a new layout one screen at a time: name the set once it is whole.
    displayTimer_->start(kDisplaysSettle);
}

void WaylandScreen::OnIdentified(const MonitorSet& set) {
    switch (state_) {
        case State::Asking:
            if (!session_) {
                if (recovering_ && tokenBurnt_ &&
                    (tokenPath_.empty() || LoadRestoreToken(tokenPath_, set.Key()).empty())) {
                    untilTheSetChanges_ = true;
                    refusedSet_ = set;
                    Finish(
                        "the screen share could not be started again without asking, as the "
                        "attempt that failed used its permission up; Kulvet asks when the "
                        "monitors change, or when it starts again.");
                    return;
                }
                session_ = Share(set, false);
            }
            break;
        case State::Streaming:
            // A monitor more than the share reads joined. Where monitors are
            // known by their places (KDE), a rearrangement names them anew
            // but the streams read on: no new share for that.
            if (covered_.Holds(set) || set.Size() <= monitors_->StreamsLeft()) {
                covered_ = set;  // a monitor went, or moved: the others read on
            } else {
                // A monitor the share does not hold: a share of the whole new set, from
                // its own token if it has one, or the desktop's dialog once.
                DestroyLater(context_.get(), joining_);
                joining_ = Share(set, true);
            }
            break;
        case State::Over:
            if (untilTheSetChanges_ && set != refusedSet_) {
                untilTheSetChanges_ = false;
                recovering_ = true;
                tokenBurnt_ = false;
                Ask();
            }
            break;
        default:
            break;  // what ends or waits looks at the monitors when it asks again
    }
}

void WaylandScreen::OnStarted(int fd, const std::vector<SharedMonitor>& monitors,
                              const MonitorSet& set, bool joining) {
    if (joining) {
        // The new share takes the old one's place.
        if (session_) {
            session_->Close();
        }
        DestroyLater(context_.get(), session_);
        DestroyLater(context_.get(), monitors_);
        session_ = std::move(joining_);
    }
    // Only the running share's streams speak: one being replaced may still
    // report before it goes.
    const unsigned share = ++shares_;
    PipeWireMonitors::Handlers handlers;
    handlers.onStreamEnded = [this, share](std::size_t monitor, PipeWireMonitors::StreamEnd end,
                                           const std::string& reason) {
        // A monitor that cannot be read is final for it, and not a loss to
        // mend; when it was the last one, the share's own end says so. One
        // that went (unplugged, turned off) leaves the others reading.
        if (share == shares_ && end == PipeWireMonitors::StreamEnd::Failed && monitors_ &&
            monitors_->StreamsLeft() > 0) {
            Say("monitor " + std::to_string(monitor + 1) + " of the screen share cannot be read: " +
                reason + "; points on it read as unavailable.");
        }
    };
    handlers.onFailure = [this, share](PipeWireMonitors::Failure failure,
                                       const std::string& reason) {
        if (share != shares_) {
            return;
        }
        if (failure == PipeWireMonitors::Failure::NoStreamReadable) {
            if (state_ == State::Streaming) {
                Finish(std::string(kUnavailable) + reason + ".");
            }
            return;
        }
        OnShareEnding(reason, failure == PipeWireMonitors::Failure::ConnectionLost
                                  ? &ShareEnding::pipeWireGone
                                  : &ShareEnding::streamsEnded);
    };
    monitors_ = std::make_unique<PipeWireMonitors>(fd, monitors, std::move(handlers));
    buffersSeen_ = 0;
    if (!monitors_->Connected()) {
        DestroyLater(context_.get(), monitors_);
        OnFailed("PipeWire could not be reached", set, {}, false);
        return;
    }
    SetState(State::Streaming);
    covered_ = set;
    streamingSince_ = std::chrono::steady_clock::now();
    tokenBurnt_ = false;
    servicesBackAt_.reset();  // they are up: a later failure is the share's own
    if (std::exchange(recovering_, false)) {
        Say("the live colour is back.");
    }
    // The monitors changed while the desktop was asked: look again.
    if (lastDisplayChange_ && *lastDisplayChange_ > askedAt_) {
        displayTimer_->start(kDisplaysSettle);
    }
}

void WaylandScreen::OnFailed(const std::string& reason, const MonitorSet& set,
                             const std::string& token, bool joining) {
    ScreenCastSession* failed = joining ? joining_.get() : session_.get();
    const bool burnt = !token.empty() && failed != nullptr && failed->TokenUsed();
    if (burnt && !tokenPath_.empty()) {
        DropRestoreToken(tokenPath_, token);
    }
    const bool cancelled = reason == ScreenCastSession::kCancelled;
    if (cancelled) {
        // The user's no for this set of monitors.
        untilTheSetChanges_ = true;
        refusedSet_ = set;
        Finish(std::string(kUnavailable) + reason +
               "; Kulvet asks again when the monitors change.");
        return;
    }
    if (joining) {
        DestroyLater(context_.get(), joining_);
        Say("the monitors that joined cannot be read: " + reason + ".");
        return;
    }
    // A lost share being started again: the desktop's services may not be
    // back yet, so wait and try again.
    if (recovering_) {
        tokenBurnt_ = tokenBurnt_ || burnt;
        DestroyLater(context_.get(), session_);
        Wait();
        return;
    }
    Finish(std::string(kUnavailable) + reason + ".");
}

// May run from inside a PipeWire or D-Bus callback: what it owns goes later.
void WaylandScreen::OnShareEnding(const std::string& reason, bool ShareEnding::*cause) {
    if (state_ != State::Streaming && state_ != State::Ending) {
        return;
    }
    if (ending_.reason.empty()) {
        ending_.reason = reason;
    }
    ending_.*cause = true;
    if (state_ == State::Streaming) {
        SetState(State::Ending);
        endedAt_ = std::chrono::steady_clock::now();
        timer_->disconnect();
        QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] { Settle(); });
        // Beside a display change there is nothing more to learn: the layout ended it.
        const bool displaysChanged =
            lastDisplayChange_ && endedAt_ - *lastDisplayChange_ < kDisplayChangeNearEnd;
        timer_->start(displaysChanged ? kDisplaysSettle : kEndingGathers);
    }
}

void WaylandScreen::Settle() {
    const ShareEnding ending = std::exchange(ending_, ShareEnding{});
    monitors_.reset();
    session_.reset();
    joining_.reset();  // asked again below for the monitors then present
    const ShareEndKind kind = JudgeShareEnding(ending, endedAt_, lastDisplayChange_);
    if (kind == ShareEndKind::Stopped) {
        Finish(std::string(kUnavailable) + "the screen share was stopped from the desktop.");
        return;
    }
    // A share that lasted starts the waits afresh, and so does one whose
    // services went away under it: their return is awaited, not guessed. One
    // that ends as soon as it starts while they stay keeps the waits growing,
    // so it is not started again and again.
    const bool servicesWent = ending.pipeWireGone || ending.portalGone;
    if (servicesWent || std::chrono::steady_clock::now() - streamingSince_ > ShareRetry::kLongest) {
        retry_.Reset();
    }
    servicesAway_ = servicesWent;
    recovering_ = true;
    tokenBurnt_ = false;
    if (kind == ShareEndKind::Displaced) {
        // The same monitors restore at once from their token; a new set has
        // its own token, or asks.
        Say(std::string(kUnavailable) + "the displays changed and the desktop ended the share" +
            kAgainWhenItCan);
        Ask();
        return;
    }
    Say(std::string(kUnavailable) + ending.reason + kAgainWhenItCan);
    Wait();
}

void WaylandScreen::Wait() {
    SetState(State::Waiting);
    timer_->disconnect();
    QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] { TryAgain(); });
    if (!ServicesUp()) {
        RestUntilTheServicesReturn();
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (std::exchange(servicesAway_, false)) {
        servicesBackAt_ = now;
    }
    // Attempts that fail while the services are still starting are not the
    // share's fault: they neither wait long nor make the waits grow.
    const bool starting = servicesBackAt_ && now - *servicesBackAt_ < kServicesStarting;
    timer_->start(starting ? kServicesBackRetry : retry_.NextDelay());
}

// PipeWire or the portal is away: nothing is tried until one of them comes
// back (its socket appears, or the portal joins the bus). A slow attempt
// now and then covers a socket in a folder that cannot be watched.
void WaylandScreen::RestUntilTheServicesReturn() {
    servicesAway_ = true;
    if (!socketFolders_) {
        socketFolders_ = std::make_unique<QFileSystemWatcher>();
        for (const std::string& path : PipeWireSocketPaths()) {
            const QString folder = QFileInfo(QString::fromStdString(path)).absolutePath();
            if (QFileInfo(folder).isDir()) {
                socketFolders_->addPath(folder);
            }
        }
        QObject::connect(socketFolders_.get(), &QFileSystemWatcher::directoryChanged,
                         context_.get(), [this] {
                             if (state_ == State::Waiting && servicesAway_) {
                                 timer_->start(kServicesBackRetry);  // then TryAgain
                             }
                         });
    }
    timer_->start(ShareRetry::kLongest);
}

void WaylandScreen::TryAgain() {
    timer_->stop();
    if (!ServicesUp()) {
        RestUntilTheServicesReturn();
        return;
    }
    socketFolders_.reset();  // only the timer calls this, never the watcher's signal
    if (std::exchange(servicesAway_, false)) {
        servicesBackAt_ = std::chrono::steady_clock::now();
    }
    Ask();  // with the newest token: the desktop restores the share without asking
}

void WaylandScreen::Finish(const std::string& line) {
    Say(line);
    timer_->stop();
    DestroyLater(context_.get(), socketFolders_);
    recovering_ = false;
    SetState(State::Over);
    for (auto* session : {&session_, &joining_}) {
        if (*session) {
            (*session)->Close();  // the desktop stops showing that the screen is shared
        }
        DestroyLater(context_.get(), *session);
    }
    DestroyLater(context_.get(), monitors_);
}

bool WaylandScreen::ReadCursorPos(TPoint& point) {
    return Streaming() && monitors_->CursorPos(point);
}

TColor WaylandScreen::ReadPixel(int x, int y) {
    return Streaming() ? monitors_->Pixel(x, y) : CLR_INVALID;
}

bool WaylandScreen::TakeChange() {
    if (std::exchange(stateChanged_, false)) {
        return true;
    }
    if (!Streaming()) {
        return false;  // nothing to read: the loop rests until the state changes
    }
    const std::uint64_t taken = monitors_->BuffersTaken();
    return std::exchange(buffersSeen_, taken) != taken;
}

bool WaylandScreen::Streaming() const {
    return state_ == State::Streaming && monitors_ != nullptr;
}
