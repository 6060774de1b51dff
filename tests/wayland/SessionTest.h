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

#include "ChildProcess.h"

inline std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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
        for (int i = 0; i < 25; ++i) {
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
        for (int j = 0; j < polls && (got = Get()) == "sentinel"; ++j) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return got;
    }

    Press press_;
};
