#pragma once

// The fixture of the tests of the real program on a headless GNOME session:
// its window on Xwayland, the pointer and keys through mutter's
// RemoteDesktop, bands of known colours painted through Xwayland.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "MutterInput.h"
#include "SessionTest.h"
#include "XTestClient.h"

using namespace std::chrono_literals;

// The session's monitors (KULVET_MONITOR, sizes in order), which mutter lays
// out side by side from the left. In logical layout (KULVET_LAYOUT) each one
// takes its size over its scale (KULVET_SCALES) on the desktop.
// `desktopWidth`, when given, gets the desktop's width in its units.
inline std::vector<MutterInput::Monitor> SessionMonitors(int* desktopWidth = nullptr) {
    std::vector<MutterInput::Monitor> monitors;
    std::istringstream sizes(Env("KULVET_MONITOR"));
    std::istringstream scales(Env("KULVET_LAYOUT") == "logical" ? Env("KULVET_SCALES") : "");
    int x = 0;
    for (std::string size; sizes >> size;) {
        int scale = 1;
        scales >> scale;
        monitors.push_back(
            {QStringLiteral("Meta-%1").arg(monitors.size()), x, 0, static_cast<double>(scale)});
        x += std::atoi(size.c_str()) / scale;
    }
    if (desktopWidth != nullptr) {
        *desktopWidth = x;
    }
    if (monitors.empty()) {
        monitors.push_back({});
    }
    return monitors;
}

// Lets the portal restore a share under `token` without its dialog, and gives
// the program that token as the one it kept.
// Empty `sources`: the first virtual monitor.
inline bool GrantAndKeepToken(const std::string& token, const std::string& sources = {}) {
    const bool granted = sources.empty() ? SeedScreenCastPermission(token)
                                         : SeedScreenCastPermission(token, sources);
    ::mkdir((Env("XDG_STATE_HOME") + "/kulvet").c_str(), 0700);
    std::ofstream(TokenPath()) << token;
    return granted;
}

// Kills every process of this session (its runtime folder in the environment)
// whose program is `program` (its first argument's last part); how many.
inline int KillSessionProcesses(const std::string& program) {
    const std::string mark = "XDG_RUNTIME_DIR=" + Env("XDG_RUNTIME_DIR") + '\0';
    int killed = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const std::string arguments = ReadFile(entry.path() / "cmdline");
        const std::string first = arguments.substr(0, arguments.find('\0'));
        if (first.substr(first.rfind('/') + 1) == program &&
            ReadFile(entry.path() / "environ").find(mark) != std::string::npos) {
            killed += ::kill(std::stoi(pid), SIGKILL) == 0;
        }
    }
    return killed;
}

class KulvetOnGnome : public testing::Test {
protected:
    static constexpr TColor kLeft = 0x001432C8;   // #C83214
    static constexpr TColor kRight = 0x00C86414;  // #1464C8
    static constexpr int kBoundaryX = 120, kBandY = 400;

    XTestClient x11{Env("DISPLAY")};
    // Made again when the monitors change: mutter ends its casts of moved monitors.
    std::unique_ptr<MutterInput> input = std::make_unique<MutterInput>(SessionMonitors());
    int windowX = 0, windowY = 0, windowHeight = 0;
    xcb_window_t window = 0;

    // Xwayland's pixels per desktop unit (see XwaylandScale).
    int xScale = 1;

    // Below where the window opens.
    void SetUp() override {
        int desktopWidth = 0;
        SessionMonitors(&desktopWidth);
        if (Env("KULVET_LAYOUT") == "logical") {
            xScale = XwaylandScale(desktopWidth);
        }
        PaintBand(kBoundaryX - 100, kBandY, 100, kLeft, kRight);
    }

    // X11 positions are desktop units where mutter draws X windows scaled up
    // on a monitor of a higher scale (mutter 43, or any physical layout); in
    // logical layout mutter 50 scales Xwayland itself by the
    // highest monitor scale instead, so an X pixel is a device pixel there
    // and X windows are drawn scaled down on the other monitors. Told apart
    // by the root's size on a desktop `desktopWidth` units wide, waiting up
    // to 5 s for Xwayland to follow a change of the layout.
    int XwaylandScale(int desktopWidth) {
        xcb_connection_t* c = x11.Connection();
        int width = 0;
        for (int i = 0; i < 100; ++i) {
            xcb_get_geometry_reply_t* root =
                xcb_get_geometry_reply(c, xcb_get_geometry(c, x11.Root()), nullptr);
            width = root != nullptr ? root->width : 0;
            std::free(root);
            if (desktopWidth > 0 && width > 0 && width % desktopWidth == 0) {
                return width / desktopWidth;
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "Xwayland's root is " << width << " wide on a desktop " << desktopWidth
                      << " wide";
        return 1;
    }

    // Two colours side by side, 60 units high, meeting at x + half (desktop
    // units): one window and a child, as mutter shades the edges around each
    // top-level window. Made at its size: mutter 50 was seen never to show a
    // window first mapped 1 pixel high at Xwayland scale 2, even once grown.
    xcb_window_t PaintBand(int x, int y, int half, TColor left, TColor right) {
        const int s = xScale;
        const xcb_window_t band =
            x11.CreateColouredWindow(x * s, y * s, 2 * half * s, 60 * s, left);
        xcb_connection_t* c = x11.Connection();
        const xcb_window_t child = xcb_generate_id(c);
        const std::uint32_t background[] = {PixelOf(right)};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, child, band, static_cast<std::int16_t>(half * s),
                          0, static_cast<std::uint16_t>(half * s),
                          static_cast<std::uint16_t>(60 * s), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, background);
        xcb_map_window(c, child);
        x11.Sync();
        return band;
    }
    // Moves a band of PaintBand to x, y (desktop units), in Xwayland's pixels
    // as they are now, at its size in them.
    void PlaceBand(xcb_window_t band, int x, int y, int half) {
        xcb_connection_t* c = x11.Connection();
        const auto s = static_cast<std::uint32_t>(xScale);
        const std::uint32_t outer[] = {static_cast<std::uint32_t>(x) * s,
                                       static_cast<std::uint32_t>(y) * s,
                                       2 * static_cast<std::uint32_t>(half) * s, 60 * s};
        xcb_configure_window(c, band,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                 XCB_CONFIG_WINDOW_HEIGHT,
                             outer);
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, band), nullptr);
        if (tree != nullptr && xcb_query_tree_children_length(tree) == 1) {
            const std::uint32_t inner[] = {static_cast<std::uint32_t>(half) * s,
                                           static_cast<std::uint32_t>(half) * s, 60 * s};
            xcb_configure_window(
                c, xcb_query_tree_children(tree)[0],
                XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, inner);
        }
        std::free(tree);
        x11.Sync();
    }

    // Xwayland's visual is 24-bit true colour, 0xRRGGBB.
    static std::uint32_t PixelOf(TColor colour) {
        return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    }

    std::string Run(const std::string& command) { return RunCommand(Env("DISPLAY"), command); }

    // Waits for Kulvet's window and notes where its client area is. Found by
    // its class, not its title: mutter 44 and later draws frames in X windows
    // of a client of its own, which carry the window's title too.
    bool FindWindow() {
        for (int i = 0; i < 250; ++i) {
            const std::string shell = Run(
                "w=$(xdotool search --onlyvisible --classname '^kulvet$' 2>/dev/null | head -1); "
                "[ -n \"$w\" ] && xdotool getwindowgeometry --shell $w");
            int x = -1, y = -1, height = -1;
            unsigned id = 0;
            std::istringstream lines(shell);
            for (std::string line; std::getline(lines, line);) {
                std::sscanf(line.c_str(), "X=%d", &x);
                std::sscanf(line.c_str(), "Y=%d", &y);
                std::sscanf(line.c_str(), "HEIGHT=%d", &height);
                std::sscanf(line.c_str(), "WINDOW=%u", &id);
            }
            // The client area's own origin: mutter's frame sits around it.
            xcb_connection_t* c = x11.Connection();
            xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, id, x11.Root(), 0, 0), nullptr);
            if (origin != nullptr) {
                x = origin->dst_x;
                y = origin->dst_y;
                std::free(origin);
            }
            if (x >= 0 && y >= 0 && height > 0 && id != 0) {
                windowX = x;
                windowY = y;
                windowHeight = height;
                window = id;
                std::this_thread::sleep_for(300ms);  // mapped and focused
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Screen point of a client point of the layout; the menu bar sits above it.
    int ScreenX(int clientX) const { return windowX + clientX; }
    int ScreenY(int clientY) const { return windowY + (windowHeight - 79) + clientY; }

    // Set where the test's pointer cast may go with PipeWire. mutter 46 and
    // later start Xwayland with its XTest sent through the RemoteDesktop
    // portal, whose dialog would take the keys: there the keys go through a
    // remote-desktop session of the keyboard alone.
    bool keysThroughXTest = false;
    std::unique_ptr<MutterInput> keyboard;
    void Press(std::initializer_list<std::uint32_t> keys) {
        if (keysThroughXTest && std::atoi(Env("KULVET_MUTTER_MAJOR").c_str()) >= 46) {
            if (keyboard == nullptr) {
                keyboard = std::make_unique<MutterInput>(MutterInput::KeysOnly{});
            }
            keyboard->Chord(keys);
        } else if (keysThroughXTest) {
            std::string chord;
            for (const std::uint32_t k : keys) {
                chord += chord.empty() ? "" : "+";
                chord += k == kF1             ? "F1"
                         : k == kControl      ? "ctrl"
                         : k == kEscape       ? "Escape"
                         : k == kBracketRight ? "bracketright"
                                              : std::string(1, static_cast<char>(k));
            }
            Run("xdotool key " + chord);
        } else {
            input->Chord(keys);
        }
        std::this_thread::sleep_for(60ms);
    }
    XwaylandClipboard clipboard{[this](std::initializer_list<std::uint32_t> keys) { Press(keys); }};
    std::string CaptureAndCopy(const std::string& expected) {
        return clipboard.CaptureAndCopy(expected);
    }
    std::string CopyCurrent() { return clipboard.CopyCurrent(); }
    void MoveTo(int x, int y) {
        input->MovePointer(x, y);
        std::this_thread::sleep_for(100ms);
    }
    // What the window itself shows at a client point of the layout.
    TColor WindowPixel(int clientX, int clientY) {
        return ::WindowPixel(x11.Connection(), window, windowHeight, clientX, clientY);
    }
    TColor LiveSwatch() { return WindowPixel(17, 18); }
    // Reads Kulvet's own live swatch until it shows `expected`, `seconds` at most.
    TColor LiveSwatchBecomes(TColor expected, double seconds) {
        TColor shown = LiveSwatch();
        for (int i = 0; i < seconds * 20 && shown != expected; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            shown = LiveSwatch();
        }
        return shown;
    }
    // Kulvet's standard error once it holds `lines` lines, or after `seconds`.
    static std::string WaitForLines(Kulvet& kulvet, long lines, double seconds) {
        std::string errors = kulvet.ErrorOutput();
        for (int i = 0; i < seconds * 20 && std::count(errors.begin(), errors.end(), '\n') < lines;
             ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            errors = kulvet.ErrorOutput();
        }
        return errors;
    }
    // Ctrl+Q ends the program at once, having said nothing on standard error.
    void ExpectACleanQuit(Kulvet& kulvet) {
        Press({kControl, kQ});
        EXPECT_EQ(kulvet.WaitForExit(10), 0);
        EXPECT_EQ(kulvet.ErrorOutput(), "");
    }
    // The last pixel of the left colour and the first of the right one, each captured and copied.
    void ExpectTheBoundaryReadExactly(int leftY, int rightY) {
        MoveTo(kBoundaryX - 1, leftY);
        EXPECT_EQ(CaptureAndCopy("#C83214"), "#C83214");
        MoveTo(kBoundaryX, rightY);
        EXPECT_EQ(CaptureAndCopy("#1464C8"), "#1464C8");
    }
};
