#include "screen/wayland/WaylandScreen.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>  // complete for the screenAdded connection
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "screen/wayland/PipeWireMonitors.h"
#include "screen/wayland/RestoreToken.h"
#include "screen/wayland/ScreenCastSession.h"

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");

// Long enough for the desktop's word on a share that stopped (its session
// closed) to arrive beside PipeWire's; short against the wait that follows.
constexpr std::chrono::milliseconds kEndingGathers{500};

void Say(const std::string& line) {
    std::fprintf(stderr, "kulvet: %s\n", line.c_str());
}

// Whether the portal can answer: on the session bus now, or started by it on demand.
bool PortalReachable() {
    const QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    return bus != nullptr && (bus->isServiceRegistered(kPortal).value() ||
                              bus->activatableServiceNames().value().contains(kPortal));
}

// Whether PipeWire answers on its socket, where it can be told; true where it
// cannot. A socket file alone is not enough: a killed PipeWire leaves it
// behind, and asking the portal then makes the desktop fail the restore and
// show its share dialog instead.
bool PipeWireListening() {
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    std::string path = remote != nullptr && remote[0] != '\0' ? remote : "pipewire-0";
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] != '/') {
            return true;
        }
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        return true;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return true;
    }
    const bool answers =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return answers;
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
      timer_(std::make_unique<QTimer>()) {
    timer_->setSingleShot(true);

    // The portal leaving the bus ends its sessions; its return is worth an attempt at once.
    portalWatch_ = std::make_unique<QDBusServiceWatcher>(
        kPortal, QDBusConnection::sessionBus(),
        QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(portalWatch_.get(), &QDBusServiceWatcher::serviceUnregistered, context_.get(),
                     [this] {
                         if (state_ == State::Streaming || state_ == State::Ending) {
                             OnShareEnding("the desktop portal went away", &Ending::portalGone);
                         } else if (state_ == State::Asking && recovering_) {
                             DestroyLater(context_.get(), session_);
                             Wait();
                         }
                     });
    QObject::connect(portalWatch_.get(), &QDBusServiceWatcher::serviceRegistered, context_.get(),
                     [this] {
                         if (state_ == State::Waiting) {
                             TryAgain();
                         }
                     });

    // A monitor that joins later is not part of this share.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::screenAdded, context_.get(), [this] {
            if (Streaming()) {
                Say("a monitor was added; it is not part of the screen share, so points on it read "
                    "as unavailable until Kulvet is started again.");
            }
        });
    }
}

WaylandScreen::~WaylandScreen() {
    monitors_.reset();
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

void WaylandScreen::Ask() {
    ScreenCastSession::Handlers handlers;
    handlers.onStarted = [this](int fd, std::vector<SharedMonitor> monitors) {
        OnStarted(fd, monitors);
    };
    handlers.onFailed = [this](const std::string& reason) { OnFailed(reason); };
    handlers.onEnded = [this] {
        OnShareEnding("the desktop closed the screen share", &Ending::sessionClosed);
    };
    handlers.onRestoreToken = [this](const std::string& token) {
        if (!tokenPath_.empty() && !SaveRestoreToken(tokenPath_, token)) {
            Say("could not keep the screen share permission in " + tokenPath_);
        }
    };
    SetState(State::Asking);
    session_ =
        std::make_unique<ScreenCastSession>(LoadRestoreToken(tokenPath_), std::move(handlers));
    session_->Begin(parentWindow_);
}

void WaylandScreen::OnStarted(int fd, const std::vector<SharedMonitor>& monitors) {
    PipeWireMonitors::Handlers handlers;
    handlers.onStreamEnded = [this](std::size_t monitor, PipeWireMonitors::StreamEnd end,
                                    const std::string& reason) {
        // A monitor that cannot be read is final for it, and not a loss to
        // mend; when it was the last one, the share's own end says so.
        if (end == PipeWireMonitors::StreamEnd::Failed && monitors_ &&
            monitors_->StreamsLeft() > 0) {
            Say("monitor " + std::to_string(monitor + 1) + " of the screen share cannot be read: " +
                reason + "; points on it read as unavailable.");
        }
    };
    handlers.onFailure = [this](PipeWireMonitors::Failure failure, const std::string& reason) {
        if (failure == PipeWireMonitors::Failure::NoStreamReadable) {
            if (state_ == State::Streaming) {
                Finish("the live colour is unavailable: " + reason + ".");
            }
            return;
        }
        OnShareEnding(reason, failure == PipeWireMonitors::Failure::ConnectionLost
                                  ? &Ending::pipeWireGone
                                  : &Ending::streamEnded);
    };
    monitors_ = std::make_unique<PipeWireMonitors>(fd, monitors, std::move(handlers));
    buffersSeen_ = 0;
    if (!monitors_->Connected()) {
        DestroyLater(context_.get(), monitors_);
        OnFailed("PipeWire could not be reached");
        return;
    }
    SetState(State::Streaming);
    streamingSince_ = std::chrono::steady_clock::now();
    if (std::exchange(recovering_, false)) {
        Say("the live colour is back.");
    }
}

void WaylandScreen::OnFailed(const std::string& reason) {
    // A lost share being started again: the desktop's services may not be
    // back yet, so wait and try again. Only the user's no ends it.
    if (recovering_ && reason != ScreenCastSession::kCancelled) {
        DestroyLater(context_.get(), session_);
        Wait();
        return;
    }
    Finish("the live colour is unavailable: " + reason + ".");
}

// May run from inside a PipeWire or D-Bus callback: what it owns goes later.
void WaylandScreen::OnShareEnding(const std::string& reason, bool Ending::*cause) {
    if (state_ != State::Streaming && state_ != State::Ending) {
        return;
    }
    if (ending_.reason.empty()) {
        ending_.reason = reason;
    }
    ending_.*cause = true;
    if (state_ == State::Streaming) {
        SetState(State::Ending);
        timer_->disconnect();
        QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] { Settle(); });
        timer_->start(kEndingGathers);
    }
}

// The desktop's own stop (its indicator, a monitor unplugged) closes the
// session while PipeWire and the portal stay; anything else is a loss that
// a new share with the same permission mends.
void WaylandScreen::Settle() {
    const Ending ending = std::exchange(ending_, Ending{});
    monitors_.reset();
    session_.reset();
    if (ending.sessionClosed && !ending.pipeWireGone && !ending.portalGone) {
        Finish("the live colour is unavailable: " + std::string(PipeWireMonitors::kEndedByDesktop) +
               ".");
        return;
    }
    // A share that lasted starts the waits afresh; one that ends as soon as
    // it starts keeps them growing, so it is not started again and again.
    if (std::chrono::steady_clock::now() - streamingSince_ > ShareRetry::kLongest) {
        retry_.Reset();
    }
    Say("the live colour is unavailable: " + ending.reason +
        "; Kulvet shares the screen again when it can.");
    recovering_ = true;
    Wait();
}

void WaylandScreen::Wait() {
    SetState(State::Waiting);
    timer_->disconnect();
    QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] { TryAgain(); });
    timer_->start(retry_.NextDelay());
}

void WaylandScreen::TryAgain() {
    timer_->stop();
    if (!PortalReachable() || !PipeWireListening()) {
        Wait();
        return;
    }
    Ask();  // with the newest token: the desktop restores the share without asking
}

void WaylandScreen::Finish(const std::string& line) {
    Say(line);
    timer_->stop();
    recovering_ = false;
    SetState(State::Over);
    if (session_) {
        session_->Close();  // the desktop stops showing that the screen is shared
    }
    DestroyLater(context_.get(), monitors_);
    DestroyLater(context_.get(), session_);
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
