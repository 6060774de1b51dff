#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// A process of the test's own, with pipes to its standard input and output
// when asked; killed at destruction.
class Process {
public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            bool piped = false);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    bool Running();
    void Kill();
    // A line to its standard input.
    void Send(const std::string& line);
    // Waits for a line on its standard output, at most `seconds`.
    bool WaitForLine(const std::string& line, double seconds);
    // The next line that starts with `prefix`, waiting at most `seconds`;
    // empty if none came.
    std::string LineStarting(const std::string& prefix, double seconds);

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};

// A headless wlroots compositor, sway, labwc or Hyprland ($KULVET_COMPOSITOR,
// sway by default), on a Wayland socket of its own in $XDG_RUNTIME_DIR; the test's
// process gets its WAYLAND_DISPLAY (and SWAYSOCK for sway).
class Compositor {
public:
    // `extra` adds environment variables, e.g. WLR_NO_HARDWARE_CURSORS=1.
    explicit Compositor(std::vector<std::string> extra = {});
    ~Compositor();
    bool Up() const { return !socket_.empty(); }
    bool IsSway() const { return kind_ == "sway"; }
    bool IsHyprland() const { return kind_ == "hyprland"; }
    pid_t Pid() const { return process_ != nullptr ? process_->Pid() : -1; }
    void Stop();
    bool Start();
    // A command run with the session's environment; its exit status.
    int Run(const std::string& command) const;
    // Its output shown as width×height at `scale` with `transform` (wlr-randr).
    bool Shape(const std::string& output, int width, int height, double scale, int transform) const;

private:
    void FindIpc() const;
    bool AddHyprlandOutput() const;
    std::string kind_;
    std::vector<std::string> extra_;
    std::string config_;
    std::string socket_;
    Process* process_ = nullptr;
};
