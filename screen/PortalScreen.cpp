#include "screen/PortalScreen.h"

#include <QGuiApplication>
#include <QObject>
#include <QScreen>  // complete for the screenAdded connection
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <utility>

#include "screen/PipeWireMonitors.h"
#include "screen/RestoreToken.h"
#include "screen/ScreenCastSession.h"

PortalScreen::PortalScreen(std::string tokenPath)
    : tokenPath_(std::move(tokenPath)), context_(std::make_unique<QObject>()) {
    ScreenCastSession::Handlers handlers;
    handlers.onStarted = [this](int fd, std::vector<SharedMonitor> monitors) {
        streams_ = std::make_unique<PipeWireMonitors>(
            fd, monitors, [this](const std::string& reason) { Stop(reason); });
        stateChanged_ = true;
        buffersSeen_ = 0;
        if (!streams_->Connected()) {
            Stop("PipeWire could not be reached");
        }
    };
    handlers.onFailed = [this](const std::string& reason) { Report(reason); };
    handlers.onEnded = [this] { Stop(PipeWireMonitors::kEndedByDesktop); };
    handlers.onRestoreToken = [this](const std::string& token) {
        if (!tokenPath_.empty() && !SaveRestoreToken(tokenPath_, token)) {
            std::fprintf(stderr, "kulvet: could not keep the screen share permission in %s\n",
                         tokenPath_.c_str());
        }
    };
    portal_ =
        std::make_unique<ScreenCastSession>(LoadRestoreToken(tokenPath_), std::move(handlers));

    // A monitor that joins later is not part of this share.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::screenAdded, context_.get(), [this] {
            if (Streaming()) {
                std::fprintf(stderr,
                             "kulvet: a monitor was added; it is not part of the screen share, so "
                             "points on it read as unavailable until Kulvet is started again.\n");
            }
        });
    }
}

void PortalScreen::Begin(const std::string& parentWindow) {
    portal_->Begin(parentWindow);
}

PortalScreen::~PortalScreen() {
    streams_.reset();
    portal_.reset();  // closes the session
}

void PortalScreen::Report(const std::string& reason) {
    std::fprintf(stderr, "kulvet: the live colour is unavailable: %s.\n", reason.c_str());
}

void PortalScreen::Stop(const std::string& reason) {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    stateChanged_ = true;  // one more pass shows the failure value, then the loop rests
    Report(reason);
    portal_->Close();  // and no asking again during this run
    // Reads fail from now on; the streams go once the current event is over,
    // as this may run from inside one of PipeWire's callbacks.
    QTimer::singleShot(0, context_.get(), [this] { streams_.reset(); });
}

bool PortalScreen::ReadCursorPos(TPoint& point) {
    return Streaming() && streams_->CursorPos(point);
}

TColor PortalScreen::ReadPixel(int x, int y) {
    return Streaming() ? streams_->Pixel(x, y) : CLR_INVALID;
}

bool PortalScreen::TakeChange() {
    if (std::exchange(stateChanged_, false)) {
        return true;
    }
    if (!Streaming()) {
        return false;  // nothing to read until the stream runs, and never after it failed
    }
    const std::uint64_t taken = streams_->BuffersTaken();
    return std::exchange(buffersSeen_, taken) != taken;
}

bool PortalScreen::Streaming() const {
    return !stopped_ && streams_ != nullptr;
}

std::uint64_t PortalScreen::BuffersTaken() const {
    return streams_ ? streams_->BuffersTaken() : 0;
}

std::uint64_t PortalScreen::FramesTaken() const {
    return streams_ ? streams_->FramesTaken() : 0;
}

std::chrono::steady_clock::time_point PortalScreen::LastCursorBuffer() const {
    return streams_ ? streams_->LastCursorBuffer() : std::chrono::steady_clock::time_point{};
}
