#include "AccessibilityBus.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "ChildProcess.h"

AccessibilityBus::AccessibilityBus(const std::string& display) : display_(display) {
    char folder[] = "/tmp/kulvet-a11y-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    folder_ = folder;

    int fds[2];
    if (pipe(fds) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The daemon writes its address to the descriptor once it listens. What
    // it starts on demand gets the private runtime folder too, never the
    // user's (at-spi-bus-launcher would put its socket in ~/.cache, shared
    // with every other test running at the same time).
    Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile",
           "--address=unix:path=" + folder_ + "/session",
           "--print-address=" + std::to_string(fds[1])},
          {"XDG_RUNTIME_DIR=" + folder_, "DISPLAY=" + display_}, fds[1]);
    close(fds[1]);
    pollfd readable{fds[0], POLLIN, 0};
    while (poll(&readable, 1, 15000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        sessionAddress_ += c;
    }
    close(fds[0]);
    if (sessionAddress_.empty()) {
        throw std::runtime_error("the session bus did not start");
    }

    Spawn({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"},
          {"DBUS_SESSION_BUS_ADDRESS=" + sessionAddress_, "DISPLAY=" + display_,
           "XDG_RUNTIME_DIR=" + folder_});
    for (int i = 0; i < 500 && address_.empty(); ++i) {
        address_ = AskAddress();
        if (address_.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (address_.empty()) {
        throw std::runtime_error("the accessibility bus did not start");
    }
    // The registry starts when first asked for; a reader finds it running.
    bool registry = false;
    for (int i = 0; i < 100 && !registry; ++i) {
        registry = RunCommand(display_, "dbus-send --bus='" + address_ +
                                            "' --print-reply --dest=org.a11y.atspi.Registry "
                                            "/org/a11y/atspi/accessible/root "
                                            "org.freedesktop.DBus.Peer.Ping >/dev/null 2>&1 "
                                            "&& echo up") == "up\n";
        if (!registry) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (!registry) {
        throw std::runtime_error("the accessibility registry did not start");
    }
}

AccessibilityBus::~AccessibilityBus() {
    if (group_ > 0) {
        // The launcher's own children (the accessibility bus, the registry) are in the group too.
        kill(-group_, SIGTERM);
        for (const pid_t child : children_) {
            waitpid(child, nullptr, 0);
        }
        kill(-group_, SIGKILL);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<std::string> AccessibilityBus::Environment() const {
    return {"DBUS_SESSION_BUS_ADDRESS=" + sessionAddress_, "XDG_RUNTIME_DIR=" + folder_,
            "AT_SPI_BUS_ADDRESS="};
}

pid_t AccessibilityBus::Spawn(const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment, int keepOpen) {
    std::vector<std::string> strings = arguments;
    std::vector<char*> argv;
    for (std::string& argument : strings) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> assignments = environment;
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, group_ > 0 ? group_ : 0);
        // A test that is killed (a timeout) leaves nothing behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        for (std::string& assignment : assignments) {
            putenv(assignment.data());
        }
        // Only the descriptor meant for the child stays open; the test's are not its business.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != keepOpen) {
                close(fd);
            }
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (group_ <= 0) {
        group_ = pid;
    }
    setpgid(pid, group_);  // also here, so that the group exists before either side runs on
    children_.push_back(pid);
    return pid;
}

std::string AccessibilityBus::AskAddress() const {
    // Asked before the launcher holds its name, the daemon would start a
    // second launcher of its own.
    const std::string owned =
        RunCommand(display_, "DBUS_SESSION_BUS_ADDRESS='" + sessionAddress_ +
                                 "' dbus-send --session --print-reply=literal "
                                 "--dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                 "org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus "
                                 "2>/dev/null");
    if (owned.find("true") == std::string::npos) {
        return {};
    }
    const std::string reply =
        RunCommand(display_, "DBUS_SESSION_BUS_ADDRESS='" + sessionAddress_ +
                                 "' dbus-send --session --print-reply=literal --dest=org.a11y.Bus "
                                 "/org/a11y/bus org.a11y.Bus.GetAddress 2>/dev/null");
    const auto start = reply.find_first_not_of(" \n");
    if (start == std::string::npos) {
        return {};
    }
    return reply.substr(start, reply.find_last_not_of(" \n") + 1 - start);
}
