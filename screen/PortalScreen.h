#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "screen/ScreenBackend.h"

class QObject;
class ScreenCastSession;
class PipeWireMonitors;

// The screen of a Wayland desktop, read through the ScreenCast portal and
// PipeWire. Begin starts the portal conversation (the share dialog shows
// unless the saved restore token is accepted); until the stream runs,
// and after anything ends it, every read is the failure value. Each failure
// prints one line on standard error, and Kulvet does not ask again by itself.
// Reads only look at memory kept from the newest frame and cursor update.
class PortalScreen final : public ScreenBackend {
public:
    // `tokenPath` is where the restore token is kept; empty keeps none.
    explicit PortalScreen(std::string tokenPath);
    ~PortalScreen() override;
    PortalScreen(const PortalScreen&) = delete;
    PortalScreen& operator=(const PortalScreen&) = delete;

    // Asks the portal to share the screen, the dialog parented to
    // `parentWindow` (see ScreenCastSession::Begin).
    void Begin(const std::string& parentWindow);

    bool ReadCursorPos(TPoint& point) override;
    TColor ReadPixel(int x, int y) override;
    // True when a buffer arrived since the last call, or the reader started or
    // failed; the stream's descriptor wakes the event loop.
    bool TakeChange() override;

    // True once frames can arrive (for tests and the benchmark).
    bool Streaming() const;
    // Buffers and full frames taken so far (for the benchmark).
    std::uint64_t BuffersTaken() const;
    std::uint64_t FramesTaken() const;
    // When the newest buffer that moved the pointer arrived (for the benchmark).
    std::chrono::steady_clock::time_point LastCursorBuffer() const;

private:
    void Report(const std::string& reason);
    void Stop(const std::string& reason);

    std::string tokenPath_;
    std::unique_ptr<QObject> context_;  // owns our signal connections
    std::unique_ptr<ScreenCastSession> portal_;
    std::unique_ptr<PipeWireMonitors> streams_;
    bool stopped_ = false;
    bool stateChanged_ = true;       // the first pass shows the failure value
    std::uint64_t buffersSeen_ = 0;  // BuffersTaken at the last change taken
};
