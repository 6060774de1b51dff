#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// A program run with extra environment variables; killed if still running at destruction.
// Its standard error goes to `errorFile` when one is named.
class ChildProcess final {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& environment,
                 const std::string& errorFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status once it ends within `seconds`; nothing if it did not, or died by a signal.
    std::optional<int> WaitForExit(double seconds);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a shell command with DISPLAY set; returns its standard output.
std::string RunCommand(const std::string& display, const std::string& command);
