#pragma once

#include <chrono>
#include <functional>

// A message-only window of the sampler's own that the thread's message loop
// serves: raw mouse input from every window (RIDEV_INPUTSINK) calls
// `onMotion`, its timer calls `onTick`. Each call is a message, so the loop
// turns and reaches its idle event afterwards.
class WakeWindow final {
public:
    WakeWindow(std::function<void()> onMotion, std::function<void()> onTick);
    ~WakeWindow();
    WakeWindow(const WakeWindow&) = delete;
    WakeWindow& operator=(const WakeWindow&) = delete;

    // Starts the timer with this period, or keeps it where it already has it.
    void SetPeriod(std::chrono::milliseconds period);
    // False when raw input could not be registered: then only the timer wakes.
    bool ReceivesMotion() const { return receivesMotion_; }

    struct Handler;

private:
    void* window_ = nullptr;  // HWND
    bool receivesMotion_ = false;
    std::chrono::milliseconds period_{0};
    std::function<void()> onMotion_;
    std::function<void()> onTick_;
};
