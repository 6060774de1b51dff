/*
 * Starts child processes and a headless compositor for the tests, and points the test's own
 * environment at that compositor. Process forks, optionally with pipes, and hands out the child's
 * output line by line from a buffer its two waiting methods share. Compositor writes a
 * configuration, starts its Process, and finds the new socket by comparing the runtime directory
 * before and after. It then sets WAYLAND_DISPLAY in this process, so shell commands and clients
 * started later inherit it. Stop has to come before another Start, which overwrites the process
 * pointer.
 */
#include "Session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// An unset variable and one set to nothing both come back empty, so callers test only for
// emptiness.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Names of the Wayland sockets now in the runtime directory. The lock beside each is left out: of
// wayland-1 and wayland-1.lock only the first counts. A directory that cannot be opened gives an
// empty set.
std::set<std::string> Sockets() {
    std::set<std::string> found;
    if (DIR* dir = opendir(Env("XDG_RUNTIME_DIR").c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos) {
                found.insert(name);
            }
        }
        closedir(dir);
    }
    return found;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 bool piped) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    // Close-on-exec keeps the parent's pipe ends out of this child and of others started later. If
    // a pipe cannot be made, pid_ stays -1, so Running is false and Kill does nothing.
    if (piped && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) {
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        if (piped) {
            // The copies made by dup2 do not carry the close-on-exec flag, so descriptors 0 and 1
            // survive execvp while the originals close.
            dup2(in[0], 0);
            dup2(out[1], 1);
        }
        for (const std::string& assignment : environment) {
            // putenv keeps the pointer it is given instead of copying, so each string gets memory
            // of its own that lasts until execvp. A later assignment of the same name replaces an
            // earlier one.
            putenv(strdup(assignment.c_str()));
        }
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. _exit skips the exit handlers and stream buffers
        // inherited from the test program.
        _exit(127);
    }
    if (piped) {
        // The parent drops the child's ends. If it kept out[1], reading out_ would never report
        // the end of output after the child has gone.
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
}

Process::~Process() {
    Kill();
    if (in_ >= 0) {
        close(in_);
    }
    if (out_ >= 0) {
        close(out_);
    }
}

// Does not block: waitpid gives 0 while the child lives. Once the child has ended, the call
// collects its status.
bool Process::Running() {
    return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0;
}

void Process::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        // Up to 100 waits of 20 ms, so the child has about two seconds to end by itself before
        // SIGKILL.
        for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) {
            std::this_thread::sleep_for(20ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // Makes a second call, such as the destructor's after an explicit Kill, do nothing.
        pid_ = -1;
    }
}

void Process::Send(const std::string& line) {
    const std::string text = line + "\n";
    if (in_ >= 0 && write(in_, text.data(), text.size()) < 0) {
        std::perror("write");
    }
}

bool Process::WaitForLine(const std::string& line, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // LineStarting also returns longer lines with this beginning, so those are skipped here
        // and the wait goes on with the time that is left. An empty result means the time ran out
        // or the output ended.
        const std::string got = LineStarting(
            line, std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count());
        if (got.empty()) {
            return false;
        }
        if (got == line) {
            return true;
        }
    }
    return false;
}

std::string Process::LineStarting(const std::string& prefix, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::size_t at;
        // Lines already buffered are used before more is read. Those that do not match are dropped
        // for good, while lines after the match stay for the next call.
        while ((at = buffered_.find('\n')) != std::string::npos) {
            const std::string got = buffered_.substr(0, at);
            buffered_.erase(0, at + 1);
            if (got.rfind(prefix, 0) == 0) {
                return got;
            }
        }
        pollfd fd{out_, POLLIN, 0};
        // Short polls of 50 ms let the loop look at the deadline even when the child writes
        // nothing.
        if (poll(&fd, 1, 50) > 0) {
            char chunk[256];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) {
                return {};
            }
            // A chunk may end in the middle of a line; the rest stays buffered until its newline
            // arrives.
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    return {};
}

Compositor::Compositor(std::vector<std::string> extra)
    : kind_(Env("KULVET_COMPOSITOR").empty() ? "sway" : Env("KULVET_COMPOSITOR")),
      extra_(std::move(extra)) {
    config_ = Env("XDG_RUNTIME_DIR") + "/compositor-config";
    mkdir(config_.c_str(), 0700);
    if (IsSway()) {
        std::ofstream(config_ + "/sway") << "xwayland disable\n"
                                            "output HEADLESS-1 mode --custom 800x600@60Hz\n"
                                            "seat seat0 hide_cursor 0\n";
    } else if (IsHyprland()) {
        // Hyprland needs a display of the machine (its DRM backend holds the
        // allocator); that output is turned off and a headless one added.
        std::ofstream(config_ + "/hyprland.conf") << "monitor = HEADLESS-1, 800x600@60, 0x0, 1\n"
                                                     "monitor = , disable\n"
                                                     "misc {\n"
                                                     "    disable_hyprland_logo = true\n"
                                                     "    disable_splash_rendering = true\n"
                                                     "}\n"
                                                     "animations {\n"
                                                     "    enabled = false\n"
                                                     "}\n"
                                                     "decoration {\n"
                                                     "    rounding = 0\n"
                                                     "    blur {\n"
                                                     "        enabled = false\n"
                                                     "    }\n"
                                                     "    shadow {\n"
                                                     "        enabled = false\n"
                                                     "    }\n"
                                                     "}\n"
                                                     "general {\n"
                                                     "    border_size = 0\n"
                                                     "}\n"
                                                     "xwayland {\n"
                                                     "    enabled = false\n"
                                                     "}\n";
    } else {
        std::ofstream(config_ + "/rc.xml") << "<?xml version=\"1.0\"?>\n<labwc_config/>\n";
        std::ofstream(config_ + "/autostart") << "";
    }
    Start();
}

Compositor::~Compositor() {
    Stop();
}

// Also used to bring up a successor after Stop, with the same configuration and extra variables.
bool Compositor::Start() {
    const std::set<std::string> before = Sockets();
    std::vector<std::string> env = {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                    "WLR_LIBINPUT_NO_DEVICES=1", "WAYLAND_DISPLAY="};
    // Added last, so a variable from extra_ wins over a default of the same name.
    env.insert(env.end(), extra_.begin(), extra_.end());
    const std::vector<std::string> argv =
        IsSway()       ? std::vector<std::string>{"sway", "-c", config_ + "/sway"}
        : IsHyprland() ? std::vector<std::string>{"Hyprland", "-c", config_ + "/hyprland.conf"}
                       : std::vector<std::string>{"labwc", "-C", config_};
    process_ = new Process(argv, env);
    socket_.clear();
    // Hyprland takes seconds in a guest without KVM.
    const int tries = IsHyprland() ? 1500 : 250;
    // At 20 ms a try, 250 tries are about 5 seconds and 1500 about 30.
    for (int i = 0; i < tries && socket_.empty(); ++i) {
        std::this_thread::sleep_for(20ms);
        for (const std::string& s : Sockets()) {
            if (before.count(s) == 0) {
                socket_ = s;
            }
        }
    }
    if (socket_.empty()) {
        return false;
    }
    setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
    if (IsSway()) {
        unsetenv("SWAYSOCK");  // found by the first swaymsg: sway makes it after its socket
    }
    // Up once it answers a client.
    if (Run("wlr-randr >/dev/null") != 0) {
        return false;
    }
    return !IsHyprland() || AddHyprlandOutput();
}

// hyprctl finds this instance by its signature, the name of the folder in
// $XDG_RUNTIME_DIR/hypr whose hyprland.lock starts with its PID; the headless
// output is made once it answers there.
bool Compositor::AddHyprlandOutput() const {
    const std::string folder = Env("XDG_RUNTIME_DIR") + "/hypr";
    for (int i = 0; i < 500; ++i) {
        if (DIR* dir = opendir(folder.c_str())) {
            std::string signature;
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                // Stays -1 for entries without a readable lock file, which matches no running
                // compositor.
                pid_t pid = -1;
                std::ifstream(folder + "/" + name + "/hyprland.lock") >> pid;
                if (pid == process_->Pid()) {
                    signature = name;
                }
            }
            closedir(dir);
            if (!signature.empty() &&
                access((folder + "/" + signature + "/.socket.sock").c_str(), F_OK) == 0) {
                // Set before the commands below, since hyprctl takes the instance from it. The
                // second command then waits until the new output is listed; timeout makes it fail
                // after 20 seconds.
                setenv("HYPRLAND_INSTANCE_SIGNATURE", signature.c_str(), 1);
                return Run("hyprctl output create headless HEADLESS-1 >/dev/null") == 0 &&
                       Run("timeout 20 sh -c 'until wlr-randr | grep -q \"^HEADLESS-1 \"; do "
                           "sleep 0.05; done'") == 0;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    std::fprintf(stderr, "no hyprctl socket for Hyprland %d\n", static_cast<int>(process_->Pid()));
    return false;
}

// sway-ipc.UID.PID.sock, in the runtime directory, for swaymsg.
void Compositor::FindIpc() const {
    // The leading dot keeps PID 123 from matching a socket of PID 4123.
    const std::string ending = "." + std::to_string(process_->Pid()) + ".sock";
    for (int i = 0; i < 250; ++i) {
        if (DIR* dir = opendir(Env("XDG_RUNTIME_DIR").c_str())) {
            std::string ipc;
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name.rfind("sway-ipc.", 0) == 0 && name.size() > ending.size() &&
                    name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
                    ipc = Env("XDG_RUNTIME_DIR") + "/" + name;
                }
            }
            closedir(dir);
            if (!ipc.empty()) {
                setenv("SWAYSOCK", ipc.c_str(), 1);
                return;
            }
        }
        std::this_thread::sleep_for(20ms);
    }
    std::fprintf(stderr, "no sway-ipc socket for sway %d\n", static_cast<int>(process_->Pid()));
}

// Ends the compositor through Process's destructor and makes Up false. WAYLAND_DISPLAY keeps its
// last value.
void Compositor::Stop() {
    delete process_;
    process_ = nullptr;
    socket_.clear();
}

int Compositor::Run(const std::string& command) const {
    // The IPC socket is looked up only when a swaymsg command needs it and SWAYSOCK names no
    // existing file, as after a restart.
    if (IsSway() && command.rfind("swaymsg", 0) == 0 &&
        access(Env("SWAYSOCK").c_str(), F_OK) != 0) {
        FindIpc();
    }
    const int status = std::system(command.c_str());
    // A shell ended by a signal has no exit status and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Compositor::Shape(const std::string& output, int width, int height, double scale,
                       int transform) const {
    // Indexed by the Wayland transform number, where odd values are quarter turns. The mask keeps
    // the index within the table, so 9 would read as 1, "90".
    static const char* const kTransforms[] = {
        "normal", "90", "180", "270", "flipped", "flipped-90", "flipped-180", "flipped-270"};
    std::ostringstream command;
    command << "wlr-randr --output " << output << " --custom-mode " << width << "x" << height
            << " --scale " << scale << " --transform " << kTransforms[transform & 7];
    return Run(command.str()) == 0;
}
