#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A private session bus with the accessibility bus launched on it, as a
// desktop session has them: dbus-daemon, then at-spi-bus-launcher, which
// starts the accessibility bus and its registry and tells the X display where
// it is. Everything runs in one process group of its own, with its files in a
// temporary folder; both go on destruction.
class AccessibilityBus final {
public:
    explicit AccessibilityBus(const std::string& display);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    const std::string& SessionAddress() const { return sessionAddress_; }
    const std::string& Address() const { return address_; }  // the accessibility bus
    // What a program run in this session gets in its environment.
    std::vector<std::string> Environment() const;

private:
    pid_t Spawn(const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int keepOpen = -1);
    std::string AskAddress() const;

    std::string folder_;
    std::string display_;
    pid_t group_ = -1;
    std::vector<pid_t> children_;
    std::string sessionAddress_;
    std::string address_;
};
