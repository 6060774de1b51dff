#pragma once

// What the tests of the real program in a desktop session share: the
// session's environment and files, the keysyms they press, and the clipboard
// of Kulvet's window through Xwayland.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xcb/xcb.h>

#include "ChildProcess.h"
#include "colour/Color.h"

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// KULVET_WAIT_SCALE stretches the tests' waits, for a desktop in an emulated
// machine (tools/guest), where a frame takes seconds.
inline int WaitScale() {
    const int scale = std::atoi(Env("KULVET_WAIT_SCALE").c_str());
    return scale > 1 ? scale : 1;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program with its standard error kept in a file.
class Kulvet final {
public:
    explicit Kulvet(std::string errorFile, std::vector<std::string> environment = {})
        : errorFile_(std::move(errorFile)) {
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(errorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 2);
            for (std::string& assignment : environment) {
                putenv(assignment.data());
            }
            const std::string program = Env("KULVET_BINARY");
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    Kulvet(const Kulvet&) = delete;
    Kulvet& operator=(const Kulvet&) = delete;
    ~Kulvet() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status within `seconds`, or -1.
    int WaitForExit(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string ErrorOutput() const { return ReadFile(errorFile_); }
    pid_t Pid() const { return pid_; }

private:
    std::string errorFile_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Where the program keeps the portal's restore token in the session.
inline std::string TokenPath() {
    return Env("XDG_STATE_HOME") + "/kulvet/screencast-token";
}

// The newest token in the token file: its first line, before the tab that
// names its set of monitors.
inline std::string NewestToken() {
    const std::string text = ReadFile(TokenPath());
    return text.substr(0, text.find_first_of("\t\n"));
}

// The set of monitors the newest token belongs to.
inline std::string NewestTokenSet() {
    const std::string text = ReadFile(TokenPath());
    const std::string line = text.substr(0, text.find('\n'));
    const std::size_t tab = line.find('\t');
    return tab == std::string::npos ? "" : line.substr(tab + 1);
}

// The portal's newest token, first, replaced as a new file (not the one
// `before` describes), readable only by us, kept for the monitors present.
inline void ExpectTheNewestTokenKept(const struct stat& before) {
    struct stat after {};
    ASSERT_EQ(::stat(TokenPath().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_EQ(NewestToken().size(), 36u) << ReadFile(TokenPath());
    EXPECT_FALSE(NewestTokenSet().empty()) << ReadFile(TokenPath());
}

// What Kulvet's window shows at a client point of its layout (the menu bar
// sits above it), read through Xwayland; CLR_INVALID when it cannot be read.
inline TColor WindowPixel(xcb_connection_t* c, xcb_window_t window, int windowHeight, int clientX,
                          int clientY) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(clientX),
                      static_cast<std::int16_t>(windowHeight - 79 + clientY), 1, 1, ~0u),
        nullptr);
    TColor colour = CLR_INVALID;
    if (reply != nullptr && xcb_get_image_data_length(reply) >= 4) {
        const std::uint8_t* p = xcb_get_image_data(reply);
        colour = PackColor(p[2], p[1], p[0]);
    }
    std::free(reply);
    return colour;
}

constexpr std::uint32_t kF1 = 0xffbe, kControl = 0xffe3, kEscape = 0xff1b;
constexpr std::uint32_t kC = 'c', kQ = 'q', kW = 'w', kBracketRight = ']';

// The clipboard on the session's X display (xclip), and the copies through
// it that show what Kulvet holds; keys go the way the test presses them.
class XwaylandClipboard final {
public:
    using Press = std::function<void(std::initializer_list<std::uint32_t> keys)>;
    explicit XwaylandClipboard(Press press) : press_(std::move(press)) {}

    std::string Get() const { return Run("xclip -selection clipboard -o 2>/dev/null"); }
    void Set(const std::string& text) const {
        Run("printf '%s' '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1");
        // xclip owns the selection only once it has forked.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // F1 then Ctrl+C until the clipboard holds `expected` (the stream's
    // first frame may still be on its way), or five seconds have passed.
    std::string CaptureAndCopy(const std::string& expected) const {
        std::string got;
        for (int i = 0; i < 25 * WaitScale(); ++i) {
            Set("sentinel");
            press_({kF1});
            press_({kControl, kC});
            got = Copied(10);
            if (got == expected) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
        }
        return got;
    }
    // Ctrl+C: the current colour's code.
    std::string CopyCurrent() const {
        Set("sentinel");
        press_({kControl, kC});
        return Copied(50);
    }

private:
    static std::string Run(const std::string& command) {
        return RunCommand(Env("DISPLAY"), command);
    }
    // What replaced the sentinel, waiting `polls` × 20 ms at most.
    std::string Copied(int polls) const {
        std::string got;
        for (int j = 0; j < polls * WaitScale() && (got = Get()) == "sentinel"; ++j) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return got;
    }

    Press press_;
};
