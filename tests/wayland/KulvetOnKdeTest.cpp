// The real program on a headless KWin session: its window on Xwayland, the
// screen read through KDE's ScreenCast portal and PipeWire, the pointer moved
// through KWin's fake input, keys through Xwayland's XTest, and the clipboard
// read back. Run by run-in-session (KULVET_SESSION=kwin), which starts the
// session and this test inside it.
//
// KWin 5.27's virtual outputs send no pictures, only pointer updates, so
// exact pixels come from a shared window: a fullscreen X window at 0,0
// whose stream KWin fills with real frames.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "ChildProcess.h"
#include "KWinFakeInput.h"
#include "KdeRestoreData.h"
#include "SessionTest.h"
#include "XTestClient.h"

namespace {

using namespace std::chrono_literals;

// Plasma 6's portal and later, told by KWin's version (headless-kwin).
bool PlasmaSixOrLater() {
    return std::atoi(Env("KULVET_SESSION_KWIN_MAJOR").c_str()) >= 6;
}

std::string KdeRestoreData(const std::vector<std::string>& outputs,
                           const std::vector<SharedWindow>& windows) {
    return KdeRestoreData(outputs, windows, PlasmaSixOrLater());
}
// Lets the portal restore a share under `token` without its dialog (the
// portal deletes the grant once used), and gives the program that token as
// the one it kept.
bool GrantAndKeepToken(const std::string& token, const std::vector<std::string>& outputs,
                       const std::vector<SharedWindow>& windows) {
    const std::string store =
        "gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore "
        "--object-path /org/freedesktop/impl/portal/PermissionStore "
        "--method org.freedesktop.impl.portal.PermissionStore.";
    // To no application for the older portals, and to the id that Qt
    // registers Kulvet under with xdg-desktop-portal 1.20 and later.
    const std::string command =
        store + "SetPermission screencast true " + token + " '' \"['yes']\" >/dev/null && " +
        store + "SetPermission screencast true " + token +
        " org.kulvet.Kulvet \"['yes']\" >/dev/null && " + store + "SetValue screencast true " +
        token + " \"" + KdeRestoreData(outputs, windows) + "\" >/dev/null";
    if (std::system(command.c_str()) != 0) {
        return false;
    }
    ::mkdir((Env("XDG_STATE_HOME") + "/kulvet").c_str(), 0700);
    std::ofstream(TokenPath()) << token;
    return true;
}

// KWin's internal id ("{uuid}") of the window with this caption, from a KWin
// script that prints every window to KWin's standard error (the session log).
std::string KWinWindowId(const std::string& caption) {
    static int scripts = 0;
    const std::string name = "kulvet-ids-" + std::to_string(++scripts);
    const std::string file = Env("XDG_RUNTIME_DIR") + "/" + name + ".js";
    // KWin 6 calls the list windowList.
    std::ofstream(file) << "const windows = typeof workspace.windowList === 'function'\n"
                           "    ? workspace.windowList() : workspace.clientList();\n"
                           "for (let i = 0; i < windows.length; ++i)\n"
                           "    print('"
                        << name << " ' + windows[i].internalId + ' ' + windows[i].caption);\n";
    const std::string call =
        "gdbus call --session --dest org.kde.KWin --object-path /Scripting --method "
        "org.kde.kwin.Scripting.";
    if (std::system((call + "loadScript " + file + " " + name + " >/dev/null && " + call +
                     "start >/dev/null")
                        .c_str()) != 0) {
        return {};
    }
    // A line "NAME {uuid} CAPTION" of the session log.
    const std::string prefix = name + " {";
    for (int i = 0; i < 100 * WaitScale(); ++i) {
        std::istringstream log(ReadFile(Env("XDG_RUNTIME_DIR") + "/session.log"));
        for (std::string line; std::getline(log, line);) {
            const std::size_t start = line.find(prefix);
            const std::size_t end = line.find("} ", start == std::string::npos ? 0 : start);
            if (start != std::string::npos && end != std::string::npos &&
                line.compare(end + 2, std::string::npos, caption) == 0) {
                const std::string id =
                    line.substr(start + name.size() + 1, end + 1 - (start + name.size() + 1));
                if (id.find_first_not_of("{}-0123456789abcdef") == std::string::npos) {
                    return id;
                }
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    return {};
}

class KulvetOnKde : public testing::Test {
protected:
    static constexpr TColor kLeft = 0x001432C8;   // #C83214
    static constexpr TColor kRight = 0x00C86414;  // #1464C8
    // Above where Kulvet's window opens (centred on the first output).
    static constexpr int kBoundaryX = 120, kBandY = 60;
    static constexpr int kOutputWidth = 640, kOutputHeight = 480;

    XTestClient x11{Env("DISPLAY")};
    KWinFakeInput input;
    int windowX = 0, windowY = 0, windowHeight = 0;
    xcb_window_t window = 0;

    std::string Run(const std::string& command) { return RunCommand(Env("DISPLAY"), command); }

    // A managed X window made fullscreen on the first output, left colour up
    // to kBoundaryX and right colour from there (a child window): what a
    // window share shows. Returns once KWin has placed it at 0,0.
    xcb_window_t ShowTarget(const std::string& caption) {
        xcb_connection_t* c = x11.Connection();
        const xcb_window_t target = xcb_generate_id(c);
        const std::uint32_t background[] = {PixelOf(kLeft)};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, target, x11.Root(), 0, 0, kOutputWidth,
                          kOutputHeight, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL, background);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, target, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(caption.size()), caption.data());
        const xcb_atom_t fullscreen = Atom("_NET_WM_STATE_FULLSCREEN");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, target, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM,
                            32, 1, &fullscreen);
        const xcb_window_t right = xcb_generate_id(c);
        const std::uint32_t rightBackground[] = {PixelOf(kRight)};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, right, target, kBoundaryX, 0,
                          kOutputWidth - kBoundaryX, kOutputHeight, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          rightBackground);
        xcb_map_window(c, right);
        xcb_map_window(c, target);
        x11.Sync();
        for (int i = 0; i < 250 * WaitScale(); ++i) {
            xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, target, x11.Root(), 0, 0), nullptr);
            xcb_get_geometry_reply_t* size =
                xcb_get_geometry_reply(c, xcb_get_geometry(c, target), nullptr);
            const bool placed = origin && size && origin->dst_x == 0 && origin->dst_y == 0 &&
                                size->width == kOutputWidth && size->height == kOutputHeight;
            std::free(origin);
            std::free(size);
            if (placed) {
                return target;
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "KWin never made the target window fullscreen at 0,0";
        return target;
    }
    // A patch of the target that the test repaints.
    xcb_window_t AddPatch(xcb_window_t target, int x, int y, TColor colour) {
        xcb_connection_t* c = x11.Connection();
        const xcb_window_t patch = xcb_generate_id(c);
        const std::uint32_t background[] = {PixelOf(colour)};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, patch, target, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), 60, 60, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, background);
        xcb_map_window(c, patch);
        x11.Sync();
        return patch;
    }
    xcb_atom_t Atom(const char* name) {
        xcb_connection_t* c = x11.Connection();
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }
    // Xwayland's visual is 24-bit true colour, 0xRRGGBB.
    static std::uint32_t PixelOf(TColor colour) {
        return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    }

    // Waits for Kulvet's window, gives it the keyboard and notes where its
    // client area is.
    bool FindWindow() {
        for (int i = 0; i < 250 * WaitScale(); ++i) {
            const std::string shell =
                Run("w=$(xdotool search --onlyvisible --name '^Kulvet$' 2>/dev/null | head -1); "
                    "[ -n \"$w\" ] && xdotool windowactivate --sync $w 2>/dev/null; "
                    "[ -n \"$w\" ] && xdotool getwindowgeometry --shell $w");
            int height = -1;
            unsigned id = 0;
            std::istringstream lines(shell);
            for (std::string line; std::getline(lines, line);) {
                std::sscanf(line.c_str(), "HEIGHT=%d", &height);
                std::sscanf(line.c_str(), "WINDOW=%u", &id);
            }
            xcb_connection_t* c = x11.Connection();
            xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                c, xcb_translate_coordinates(c, id, x11.Root(), 0, 0), nullptr);
            if (origin != nullptr && height > 0 && id != 0) {
                windowX = origin->dst_x;
                windowY = origin->dst_y;
                windowHeight = height;
                window = id;
                std::free(origin);
                std::this_thread::sleep_for(300ms);  // mapped and focused
                return true;
            }
            std::free(origin);
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    void Press(std::initializer_list<std::uint32_t> keys) {
        std::string chord;
        for (const std::uint32_t k : keys) {
            chord += chord.empty() ? "" : "+";
            chord += k == kF1             ? "F1"
                     : k == kControl      ? "ctrl"
                     : k == kBracketRight ? "bracketright"
                                          : std::string(1, static_cast<char>(k));
        }
        Run("xdotool key " + chord);
        std::this_thread::sleep_for(60ms);
    }
    XwaylandClipboard clipboard{[this](std::initializer_list<std::uint32_t> keys) { Press(keys); }};
    std::string CaptureAndCopy(const std::string& expected) {
        return clipboard.CaptureAndCopy(expected);
    }
    std::string CopyCurrent() { return clipboard.CopyCurrent(); }
    void MoveTo(int x, int y) {
        input.MovePointer(x, y);
        std::this_thread::sleep_for(100ms);
    }
    // What Kulvet's live swatch shows, read from its window.
    TColor LiveSwatch() { return WindowPixel(x11.Connection(), window, windowHeight, 17, 18); }
    // The live swatch and the window's face beside it, in one read.
    struct SwatchAndFace {
        TColor swatch = CLR_INVALID, face = CLR_INVALID;
    };
    SwatchAndFace LookAtTheSwatch() {
        constexpr int kLeftEdge = 2, kTopEdge = 2, kWidth = 16, kHeight = 17;  // to (17, 18)
        xcb_connection_t* c = x11.Connection();
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c,
            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, kLeftEdge,
                          static_cast<std::int16_t>(windowHeight - 79 + kTopEdge), kWidth, kHeight,
                          ~0u),
            nullptr);
        SwatchAndFace look;
        if (reply != nullptr &&
            xcb_get_image_data_length(reply) >= 4 * kWidth * kHeight) {  // 32 bits a pixel
            const std::uint8_t* data = xcb_get_image_data(reply);
            const auto at = [data](int x, int y) {
                const std::uint8_t* p = data + 4 * (y * kWidth + x);
                return PackColor(p[2], p[1], p[0]);
            };
            look.face = at(0, 0);
            look.swatch = at(kWidth - 1, kHeight - 1);
        }
        std::free(reply);
        return look;
    }
    TColor LiveSwatchBecomes(TColor expected) {
        TColor shown = LiveSwatch();
        for (int i = 0; i < 250 * WaitScale() && shown != expected; ++i) {
            std::this_thread::sleep_for(20ms);
            shown = LiveSwatch();
        }
        return shown;
    }
    // The last pixel of the left colour and the first of the right one.
    void ExpectTheBoundaryReadExactly() {
        MoveTo(kBoundaryX - 1, kBandY);
        EXPECT_EQ(CaptureAndCopy("#C83214"), "#C83214");
        MoveTo(kBoundaryX, kBandY);
        EXPECT_EQ(CaptureAndCopy("#1464C8"), "#1464C8");
    }
    void QuitCleanly(Kulvet& kulvet) {
        Press({kControl, kQ});
        EXPECT_EQ(kulvet.WaitForExit(10 * WaitScale()), 0);
    }
};

TEST_F(KulvetOnKde, ASharedWindowReadsExactlyWithoutADialogAndTheNewestTokenIsKept) {
    const xcb_window_t target = ShowTarget("kulvet-target");
    const xcb_window_t patch = AddPatch(target, 400, 400, kLeft);
    const std::string id = KWinWindowId("kulvet-target");
    ASSERT_FALSE(id.empty()) << "KWin named no window kulvet-target";
    ASSERT_TRUE(
        GrantAndKeepToken("6f1d2c3b-4a5e-4f60-8b7c-9d0e1f2a3b4c", {}, {{id, "kulvet-target"}}));
    struct stat before {};
    ASSERT_EQ(::stat(TokenPath().c_str(), &before), 0);

    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-window.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    // Seen with KWin 5.27: the window's first repaint after the share starts
    // never shows in the live swatch, later ones do. Not yet known whether
    // KWin sends no frame for it or the frame is lost on the way; the
    // repaints checked below come after this one.
    x11.DrawInWindow(patch, kLeft);
    // The dialog cannot show here: a read at all means the share was restored.
    ExpectTheBoundaryReadExactly();

    // The patch repaints under a pointer that stays still.
    MoveTo(430, 430);
    EXPECT_EQ(LiveSwatchBecomes(kLeft), kLeft);
    int repaint = 0;
    for (const TColor colour : {kRight, TColor{0x00306090}, kLeft}) {
        x11.DrawInWindow(patch, colour);
        EXPECT_EQ(LiveSwatchBecomes(colour), colour) << "repaint " << ++repaint;
    }

    QuitCleanly(kulvet);
    EXPECT_EQ(kulvet.ErrorOutput().find("kulvet:"), std::string::npos) << kulvet.ErrorOutput();
    ExpectTheNewestTokenKept(before);
}

// KWin 5.27's virtual outputs send pointer-only buffers and never a picture:
// the failure value, and every command still works.
TEST_F(KulvetOnKde, AMonitorShareWithoutPicturesShowsTheFailureValueAndStillAnswers) {
    ASSERT_TRUE(GrantAndKeepToken("0b9c8d7e-6f5a-4b3c-9d2e-1f0a9b8c7d6e", {"0x0"}, {}));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-monitor.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    for (const int x : {kBoundaryX - 1, kBoundaryX, 500}) {
        MoveTo(x, kBandY);
        EXPECT_EQ(LiveSwatch(), clBlack);
        EXPECT_EQ(CaptureAndCopy("#FFFFFF"), "#FFFFFF");
    }
    Press({kControl, kBracketRight});
    EXPECT_EQ(CopyCurrent(), "#F7F7F7");
    Press({kControl, kW});
    EXPECT_EQ(CopyCurrent(), "#FFFFFF");
    QuitCleanly(kulvet);
    std::printf("kulvet's standard error with a monitor share of pointer-only buffers:\n%s",
                kulvet.ErrorOutput().c_str());
}

// Run in a session of its own with two outputs side by side. The first is
// covered by a shared window, the second shared as a monitor (no pictures);
// neither stream has a position. Each read comes from the stream whose
// cursor holds the pointer: never the window's pixel at the same place.
TEST_F(KulvetOnKde, TwoOutputsNeverReadTheOtherOnesPixel) {
    ASSERT_EQ(Env("KULVET_OUTPUTS"), "2");
    MoveTo(300, 300);  // KWin puts the fullscreen window on the output under the pointer
    ShowTarget("kulvet-target-two");
    const std::string id = KWinWindowId("kulvet-target-two");
    ASSERT_FALSE(id.empty()) << "KWin named no window kulvet-target-two";
    ASSERT_TRUE(GrantAndKeepToken("2c3d4e5f-6a7b-4c8d-9e0f-1a2b3c4d5e6f", {"640x0"},
                                  {{id, "kulvet-target-two"}}));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-two.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    const struct {
        int x, y;
        const char* code;
    } points[] = {
        // Each point on the second output has, at the same place in the
        // window's picture, the other colour than the point read before it.
        {kBoundaryX - 1, kBandY, "#C83214"}, {kOutputWidth + kBoundaryX, kBandY, "#FFFFFF"},
        {kBoundaryX, kBandY, "#1464C8"},     {kOutputWidth + kBoundaryX - 1, kBandY, "#FFFFFF"},
        {kBoundaryX - 1, kBandY, "#C83214"}, {kOutputWidth + 400, 300, "#FFFFFF"},
        {kOutputWidth - 1, 0, "#1464C8"},    {kOutputWidth, 0, "#FFFFFF"},
    };
    for (const auto& p : points) {
        MoveTo(p.x, p.y);
        EXPECT_EQ(CaptureAndCopy(p.code), p.code) << p.x << "," << p.y;
    }
    QuitCleanly(kulvet);
    std::printf("kulvet's standard error with two outputs:\n%s", kulvet.ErrorOutput().c_str());
}

// Run in a session of its own with two outputs. The first is covered by a
// shared window, the second shared as a monitor. The second output turned
// off ends its stream alone: the window on the first reads on, exactly, at
// every look. Turned on again, it is back in the place the kept token names,
// so the share of both is restored without a dialog. Moved, it reads on.
//
// Two things of the session's own, seen on a loaded machine, are kept out of
// the looks. When the screen's size changes, Xwayland shows Kulvet's whole
// window black until Qt has repainted it (its face and its other swatch
// too, while the live colour read stays the same): such a look shows no
// swatch at all. And KWin can lose the first frame of a window stream that
// starts while the window repaints for the output that came back, and
// sends no other until the window is drawn again.
TEST_F(KulvetOnKde, TwoOutputsOneTurnedOffAndOnTheOtherKeepsReading) {
    ASSERT_EQ(Env("KULVET_OUTPUTS"), "2");
    MoveTo(300, 300);  // KWin puts the fullscreen window on the output under the pointer
    const xcb_window_t target = ShowTarget("kulvet-target-off-on");
    const std::string id = KWinWindowId("kulvet-target-off-on");
    ASSERT_FALSE(id.empty()) << "KWin named no window kulvet-target-off-on";
    ASSERT_TRUE(GrantAndKeepToken("7e8f9a0b-1c2d-4e3f-8a4b-5c6d7e8f9a0b", {"640x0"},
                                  {{id, "kulvet-target-off-on"}}));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-off-on.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    ExpectTheBoundaryReadExactly();
    MoveTo(kBoundaryX - 1, kBandY);
    ASSERT_EQ(LiveSwatchBecomes(kLeft), kLeft);
    const TColor face = LookAtTheSwatch().face;

    // The live swatch at every look for `seconds`, the pointer still: the
    // looks that showed another colour than the left one, and when. A look
    // at a window not drawn (its face not the face colour) is not counted;
    // a window left undrawn for more than a few looks is.
    const auto looksAway = [this, face](double seconds) {
        std::string away;
        int undrawn = 0;
        for (int i = 0; i < seconds * 50; ++i) {
            const SwatchAndFace shown = LookAtTheSwatch();
            const bool drawn = shown.face == face;
            undrawn += drawn ? 0 : 1;
            if (drawn && shown.swatch != kLeft) {
                char look[64];
                std::snprintf(look, sizeof look, "TColor 0x%06X at look %d; ",
                              static_cast<unsigned>(shown.swatch), i);
                away += look;
            }
            std::this_thread::sleep_for(20ms);
        }
        if (undrawn > 5) {
            away += "the window was not drawn at " + std::to_string(undrawn) + " looks; ";
        }
        return away;
    };
    for (const char* step : {"disable", "enable"}) {
        SCOPED_TRACE(step);
        const std::string answer = Run(std::string("kscreen-doctor output.2.") + step + " 2>&1");
        ASSERT_NE(answer.find("setop exec returned"), std::string::npos) << answer;
        if (std::string(step) == "disable") {
            EXPECT_EQ(looksAway(3), "");
        } else {
            // The share of both outputs takes the old one's place (its token
            // is kept as it starts); the pointer is found in it at the next
            // move, and the window's picture once KWin sends a frame of it.
            for (int i = 0; i < 250 * WaitScale() && NewestTokenSet() != "0x0 + 640x0"; ++i) {
                std::this_thread::sleep_for(20ms);
            }
            std::this_thread::sleep_for(500ms);
            MoveTo(kBoundaryX - 1, kBandY + 1);
            TColor shown = LiveSwatchBecomes(kLeft);
            for (int repaint = 0; repaint < 10 && shown != kLeft; ++repaint) {
                x11.DrawInWindow(target, kLeft);  // the same picture, drawn again
                shown = LiveSwatchBecomes(kLeft);
            }
            EXPECT_EQ(shown, kLeft);
            EXPECT_EQ(looksAway(2), "");
        }
        ExpectTheBoundaryReadExactly();
        // No dialog: it would fail here, and say so.
        EXPECT_EQ(kulvet.ErrorOutput(), "");
    }
    EXPECT_EQ(NewestTokenSet(), "0x0 + 640x0");

    // Moved below the first: KDE's portal names outputs by place, so this is
    // a set never shared, but both streams read on: no new share, no dialog.
    // Two moves: after the share of both started, KWin's first pointer
    // update back to a pixel just read can fail to reach the swatch (a
    // buffer the reader holds; see the held-frame note of the stream side).
    MoveTo(kBoundaryX - 3, kBandY + 2);
    MoveTo(kBoundaryX - 1, kBandY + 2);
    ASSERT_EQ(LiveSwatchBecomes(kLeft), kLeft);
    const std::string moved = Run("kscreen-doctor output.2.position.0,480 2>&1");
    ASSERT_NE(moved.find("setop exec returned"), std::string::npos) << moved;
    EXPECT_EQ(looksAway(3), "");
    ExpectTheBoundaryReadExactly();
    EXPECT_EQ(kulvet.ErrorOutput(), "");
    QuitCleanly(kulvet);
    EXPECT_EQ(kulvet.ErrorOutput(), "");
}

}  // namespace
