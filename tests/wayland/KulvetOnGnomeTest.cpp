// The real program on a headless GNOME session: its window on Xwayland, the
// screen read through the ScreenCast portal, the pointer and the keys driven
// through mutter's RemoteDesktop interface, and the clipboard read back.
// Run by run-in-session, which starts the session and this test inside it.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "GnomeSession.h"
#include "VirtualMonitor.h"
#include "screen/wayland/PipeWireSocket.h"

namespace {

TEST_F(KulvetOnGnome, ReadsTheBoundaryPixelAndItsOwnSwatchThenKeepsTheToken) {
    const QString seed = QStringLiteral("7a1c0f4e-5b2d-4c3e-9f81-2d6b3a9e0c11");
    ASSERT_TRUE(GrantAndKeepToken(seed.toStdString()));
    struct stat before {};
    ASSERT_EQ(::stat(TokenPath().c_str(), &before), 0);

    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-1.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";

    ExpectTheBoundaryReadExactly(kBandY + 30, kBandY + 30);

    // Over its own current swatch, made a colour found nowhere else first.
    Press({kControl, kBracketRight});
    const std::string darker = CopyCurrent();
    EXPECT_NE(darker, "#1464C8");
    MoveTo(ScreenX(17), ScreenY(58));
    EXPECT_EQ(CaptureAndCopy(darker), darker);

    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
    EXPECT_EQ(kulvet.ErrorOutput().find("kulvet:"), std::string::npos) << kulvet.ErrorOutput();

    ExpectTheNewestTokenKept(before);
}

// Run in a session of its own whose monitor has scale 2: the odd device pixel
// left of the boundary, and the one right of it, read exactly.
TEST_F(KulvetOnGnome, ScaleTwoReadsTheDevicePixelUnderThePointer) {
    ASSERT_EQ(Env("KULVET_SCALE"), "2");
    const std::string seed = "c4f1a2b3-6d5e-4f70-8a9b-0c1d2e3f4a5b";
    ASSERT_TRUE(GrantAndKeepToken(seed));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-scale2.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    ExpectTheBoundaryReadExactly(kBandY + 30, kBandY + 31);
    ExpectACleanQuit(kulvet);
}

// Run in a session of its own with a second, smaller monitor right of the
// first: each monitor's stream answers for its own points, exactly.
TEST_F(KulvetOnGnome, TwoMonitorsEachReadTheirOwnPixels) {
    ASSERT_EQ(Env("KULVET_MONITOR"), "640x480 320x240");
    const std::string seed = "9b2e4c6d-1a3f-4e58-b7c9-d0e1f2a3b4c5";
    // GNOME's restore data with both virtual monitors.
    ASSERT_TRUE(GrantAndKeepToken(seed,
                                  "[(uint32 0, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x00'>), "
                                  "(uint32 1, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x01'>)]"));
    // On the second monitor: two colours meeting at x = 760 (120 into it).
    PaintBand(700, 100, 60, kRight, kLeft);

    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-two.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    const struct {
        int x, y;
        const char* code;
    } points[] = {
        {759, 130, "#1464C8"},
        {760, 130, "#C83214"},
        {kBoundaryX - 1, kBandY + 30, "#C83214"},  // back on the first monitor
        {kBoundaryX, kBandY + 30, "#1464C8"},
        {760, 131, "#C83214"},
    };
    for (const auto& p : points) {
        MoveTo(p.x, p.y);
        EXPECT_EQ(CaptureAndCopy(p.code), p.code) << p.x << "," << p.y;
    }
    ExpectACleanQuit(kulvet);
}

// Run in a session of its own in logical layout: the first monitor at scale
// 1, the second right of it at scale 2 (1600x1200 device pixels, 800x600 on
// the desktop). Where X11 positions are desktop units (mutter 43), mutter
// draws an Xwayland window on the scale 2 monitor scaled up with linear
// filtering, so a colour boundary at desktop x = b spans four device pixels:
// 2b-2 left colour, 2b-1 3/4 left, 2b 1/4 left, 2b+1 right. Where Xwayland
// itself is scaled by 2 (mutter 50), its pixels are that monitor's
// device pixels and the boundary is sharp at 2b. The pointer only reaches
// even device pixels there (see MutterInput::MovePointer).
TEST_F(KulvetOnGnome, LogicalLayoutEachMonitorReadsItsOwnDevicePixels) {
    ASSERT_EQ(Env("KULVET_LAYOUT"), "logical");
    ASSERT_EQ(Env("KULVET_MONITOR"), "640x480 1600x1200");
    ASSERT_EQ(Env("KULVET_SCALES"), "1 2");
    const std::string seed = "5d7e9f01-2b3c-4d5e-8f6a-7b8c9d0e1f2a";
    ASSERT_TRUE(GrantAndKeepToken(seed,
                                  "[(uint32 0, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x00'>), "
                                  "(uint32 1, uint32 1, <'MetaVendor:MetaVirtualMonitor:0x01'>)]"));
    // Red and blue whose quarter blends are whole numbers, so no rounding
    // of the filter shows: #9B3D41 is 3/4 red, #41579B 3/4 blue.
    constexpr TColor kRed = 0x001430C8;  // #C83014
    constexpr TColor kBlue = kRight;     // #1464C8
    // Second monitor: blue then red meeting at desktop x 740, device x 200.
    PaintBand(680, 40, 60, kBlue, kRed);
    // First monitor, at the same device pixels: red then blue, so reading the
    // other monitor's picture gives another colour at each point below.
    PaintBand(140, 110, 60, kRed, kBlue);
    // Red on the first monitor up to its edge, blue from the second's start.
    PaintBand(580, 250, 60, kRed, kBlue);

    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-logical.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    const struct {
        int x, y;              // desktop units
        const char* scaledUp;  // the code where mutter scales X windows up
        const char* native;    // and where Xwayland has the monitor's scale
    } points[] = {
        {739, 70, "#1464C8", "#1464C8"},   // device 198, 140: the last blue one
        {740, 70, "#9B3D41", "#C83014"},   // device 200: 1/4 blue, or the first red one
        {199, 140, "#C83014", "#C83014"},  // first monitor, the last red one
        {741, 70, "#C83014", "#C83014"},   // device 202
        {200, 140, "#1464C8", "#1464C8"},  // first monitor, the first blue one
        {639, 280, "#C83014", "#C83014"},  // the first monitor's last column
        {640, 280, "#41579B",
         "#1464C8"},  // device 0 of the second: its left neighbour red, or none
        {641, 280, "#1464C8", "#1464C8"},  // device 2
        {639, 281, "#C83014", "#C83014"},  // back on the first monitor
    };
    for (const auto& p : points) {
        const char* code = xScale == 1 ? p.scaledUp : p.native;
        MoveTo(p.x, p.y);
        EXPECT_EQ(CaptureAndCopy(code), code)
            << p.x << "," << p.y << " with Xwayland at " << xScale;
    }
    ExpectACleanQuit(kulvet);
}

// The token the first start kept serves the second: the portal has only
// what the first start's share stored.
TEST_F(KulvetOnGnome, ASecondStartReusesTheTokenWithoutADialog) {
    ASSERT_TRUE(GrantAndKeepToken("b1d2e3f4-a5b6-4c7d-8e9f-0a1b2c3d4e5f"));
    for (const char* start : {"first", "second"}) {
        SCOPED_TRACE(start);
        Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-" + start + ".err");
        ASSERT_TRUE(FindWindow());
        // A dialog would hold the share back: the colour could not be read.
        MoveTo(kBoundaryX + 50, kBandY + 10);
        EXPECT_EQ(CaptureAndCopy("#1464C8"), "#1464C8");
        ExpectACleanQuit(kulvet);
    }
}

// Started with neither WAYLAND_DISPLAY nor a session type (as some launchers
// start X programs), the window still runs on XWayland, which the program
// recognises: it reads through the portal, whose restore replaces the token,
// rather than XCB, which would not see native Wayland windows.
TEST_F(KulvetOnGnome, OnXWaylandAloneTheScreenIsReadThroughThePortal) {
    ASSERT_TRUE(GrantAndKeepToken("e2b7a0c4-5d19-4f3e-8a6b-0c9d1e2f3a47"));
    struct stat before {};
    ASSERT_EQ(::stat(TokenPath().c_str(), &before), 0);
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-xwayland.err",
                  {"WAYLAND_DISPLAY=", "XDG_SESSION_TYPE="});
    ASSERT_TRUE(FindWindow());
    MoveTo(kBoundaryX + 50, kBandY + 10);
    EXPECT_EQ(CaptureAndCopy("#1464C8"), "#1464C8");
    struct stat after {};
    for (int i = 0;
         i < 100 && ::stat(TokenPath().c_str(), &after) == 0 && after.st_ino == before.st_ino;
         ++i) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(after.st_ino, before.st_ino) << "the portal restored the share and kept its token";
    ExpectACleanQuit(kulvet);
}

// Another window repaints under a pointer that stays still: the buffer that
// carries the new picture wakes the program, which otherwise waits.
TEST_F(KulvetOnGnome, ARepaintUnderAStillPointerIsRead) {
    ASSERT_TRUE(GrantAndKeepToken("d4c3b2a1-f6e5-4d87-9a0b-1c2d3e4f5a6b"));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-repaint.err");
    ASSERT_TRUE(FindWindow());
    constexpr TColor kBefore = 0x00306090, kAfter = 0x00906030;
    const xcb_window_t patch = x11.CreateColouredWindow(300, kBandY, 60, 60, kBefore);
    MoveTo(330, kBandY + 30);
    EXPECT_EQ(LiveSwatchBecomes(kBefore, 5), kBefore);
    for (const TColor colour : {kAfter, kBefore, kAfter}) {
        x11.DrawInWindow(patch, colour);
        EXPECT_EQ(LiveSwatchBecomes(colour, 5), colour);
    }
    // The first key of a start can reach the window before its keymap is in
    // place; the other cases press F1 until a capture arrives.
    int status = -1;
    for (int i = 0; i < 5 && status < 0; ++i) {
        Press({kControl, kQ});
        status = kulvet.WaitForExit(2);
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(kulvet.ErrorOutput(), "");
}

// A session bus with no portal on it: one line says why, the live swatch shows
// the failure value, and every command still works.
TEST_F(KulvetOnGnome, WithoutAPortalShowsTheFailureValueAndStillAnswers) {
    const std::string bus = Env("XDG_RUNTIME_DIR") + "/bare-bus";
    const std::string config = Env("XDG_RUNTIME_DIR") + "/bare-bus.conf";
    std::ofstream(config) << "<busconfig><type>session</type><listen>unix:path=" << bus
                          << "</listen><policy context=\"default\"><allow send_destination=\"*\" "
                             "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                             "</policy></busconfig>\n";
    Run("dbus-daemon --config-file=" + config + " --fork --print-pid > " + bus + ".pid");
    const std::string daemonPid = ReadFile(bus + ".pid");
    ASSERT_FALSE(daemonPid.empty());

    {
        Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-3.err",
                      {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus});
        ASSERT_TRUE(FindWindow());
        MoveTo(kBoundaryX + 50, kBandY + 10);
        EXPECT_EQ(LiveSwatch(), clBlack);
        EXPECT_EQ(CaptureAndCopy("#FFFFFF"), "#FFFFFF");
        Press({kControl, kBracketRight});
        EXPECT_EQ(CopyCurrent(), "#F7F7F7");
        Press({kControl, kW});
        EXPECT_EQ(CopyCurrent(), "#FFFFFF");
        Press({kControl, kQ});
        EXPECT_EQ(kulvet.WaitForExit(10), 0);
        // Qt 6.9 and later say so too, in lines of their own (its GNOME theme
        // and its registration with the portal): Kulvet's are counted.
        std::istringstream lines(kulvet.ErrorOutput());
        std::string kulvetLines;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("qt.qpa.", 0) != 0) {
                kulvetLines += line + '\n';
            }
        }
        EXPECT_EQ(kulvetLines,
                  "kulvet: the live colour is unavailable: there is no desktop portal "
                  "(org.freedesktop.portal.Desktop) on the session bus.\n")
            << kulvet.ErrorOutput();
    }
    Run("kill " + daemonPid);
}

// No saved permission: the share dialog asks, and the user cancels it. A FIFO
// stands where the token would be: it is not read (reading it would wait for
// a writer before the window ever showed) and nothing is written through it.
TEST_F(KulvetOnGnome, ACancelledShareShowsTheFailureValueAndDoesNotAskAgain) {
    ::unlink(TokenPath().c_str());
    ::mkdir((Env("XDG_STATE_HOME") + "/kulvet").c_str(), 0700);
    ASSERT_EQ(::mkfifo(TokenPath().c_str(), 0600), 0);
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-4.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    // The dialog takes the keyboard once it shows.
    std::string errors;
    for (int i = 0; i < 40 && errors.find("cancelled") == std::string::npos; ++i) {
        Press({kEscape});
        std::this_thread::sleep_for(250ms);
        errors = kulvet.ErrorOutput();
    }
    ASSERT_NE(errors.find("kulvet: the live colour is unavailable: the screen share was cancelled"),
              std::string::npos)
        << errors;
    MoveTo(kBoundaryX + 50, kBandY + 10);
    EXPECT_EQ(LiveSwatch(), clBlack);
    EXPECT_EQ(CaptureAndCopy("#FFFFFF"), "#FFFFFF");
    std::this_thread::sleep_for(1s);  // time enough for a second dialog, were one asked for
    Press({kEscape});
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
    errors = kulvet.ErrorOutput();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    struct stat token {};
    ASSERT_EQ(::lstat(TokenPath().c_str(), &token), 0);
    EXPECT_TRUE(S_ISFIFO(token.st_mode));  // nothing granted, nothing kept
    ::unlink(TokenPath().c_str());
}

// Ends a service of the session and starts it again as a new process of the
// session's own (run-in-session ends it with the rest).
void Restart(const char* name, const std::string& command) {
    KillSessionProcesses(name);
    RunCommand(Env("DISPLAY"),
               command + " >>" + Env("XDG_RUNTIME_DIR") + "/session.log 2>&1 </dev/null &");
}

// WirePlumber is started once the new PipeWire answers: the killed one's
// socket file is still there until then.
void RestartPipeWire() {
    KillSessionProcesses("wireplumber");
    Restart("pipewire", "pipewire");
    for (int i = 0; i < 200 && !PipeWireAnswers({Env("XDG_RUNTIME_DIR") + "/pipewire-0"}); ++i) {
        std::this_thread::sleep_for(25ms);
    }
    RunCommand(Env("DISPLAY"),
               "wireplumber >>" + Env("XDG_RUNTIME_DIR") + "/session.log 2>&1 </dev/null &");
}

// A token file that does not hold the portal's form of a token (a UUID),
// which the portal would refuse outright: it is not handed over, and the
// share is asked for without it, so the dialog asks.
TEST_F(KulvetOnGnome, ATokenNotInThePortalsFormIsNotUsedAndTheDialogAsks) {
    ::unlink(TokenPath().c_str());
    ::mkdir((Env("XDG_STATE_HOME") + "/kulvet").c_str(), 0700);
    std::ofstream(TokenPath()) << "abc-123\n";
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-not-a-uuid.err");
    ASSERT_TRUE(FindWindow()) << "the window never appeared";
    std::string errors;
    for (int i = 0; i < 40 && errors.find('\n') == std::string::npos; ++i) {
        Press({kEscape});
        std::this_thread::sleep_for(250ms);
        errors = kulvet.ErrorOutput();
    }
    EXPECT_EQ(errors,
              "kulvet: the live colour is unavailable: the screen share was cancelled; Kulvet asks "
              "again when the monitors change.\n");
    Press({kEscape});
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
    ::unlink(TokenPath().c_str());
}

// The services under the desktop restart while Kulvet runs (an upgrade, a
// crash): the share is started again with the kept permission, without a
// dialog, and the live colour comes back by itself. The pointer stays where
// it was, over the right half of the band.
class ServicesRestart : public KulvetOnGnome {
protected:
    // The lines may take longer than the share itself: when PipeWire starts
    // again, xdg-desktop-portal 1.16 connects to it at once and waits for its
    // answer with the portal's whole loop (its camera tracker), while PipeWire
    // 0.3.65, starting, asks that same portal for realtime scheduling; both
    // wait until the portal gives up after 10 s. Nothing reaches the portal
    // meanwhile, Kulvet's new share included.
    void ExpectItComesBack(Kulvet& kulvet, const std::function<void()>& restart,
                           const std::string& lost) {
        MoveTo(kBoundaryX + 50, kBandY + 10);
        ASSERT_EQ(LiveSwatchBecomes(kRight, 5), kRight);
        restart();
        const std::string errors = WaitForLines(kulvet, 2, 20);
        EXPECT_EQ(LiveSwatchBecomes(kRight, 5), kRight) << errors;
        EXPECT_EQ(errors, "kulvet: the live colour is unavailable: " + lost +
                              "; Kulvet shares the screen again when it can.\n"
                              "kulvet: the live colour is back.\n");
        keysThroughXTest = true;  // the test's own pointer cast may have gone with PipeWire
        EXPECT_EQ(CaptureAndCopy("#1464C8"), "#1464C8");
    }
};

TEST_F(ServicesRestart, PortalRestartedTheLiveColourComesBack) {
    ASSERT_TRUE(GrantAndKeepToken("a4f1c2d9-77e0-4b5a-9c3e-1f2a8b6d0e55"));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-portal.err");
    ASSERT_TRUE(FindWindow());
    ExpectItComesBack(
        kulvet, [] { Restart("xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal"); },
        "the desktop portal went away");
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
}

TEST_F(ServicesRestart, PipeWireRestartedTheLiveColourComesBack) {
    ASSERT_TRUE(GrantAndKeepToken("c7d02e91-3b4f-4a68-8e15-92f0a6b4d3c1"));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-pipewire.err");
    ASSERT_TRUE(FindWindow());
    ExpectItComesBack(kulvet, RestartPipeWire, "the connection to PipeWire was lost");
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
}

// PipeWire's socket where PIPEWIRE_RUNTIME_DIR points, and nothing in
// Kulvet's own runtime folder: Kulvet waits for PipeWire where libpipewire
// would look, and shares again once it answers there. The session's other
// programs reach the same PipeWire through a link in their runtime folder.
TEST_F(ServicesRestart, PipeWireInItsOwnRuntimeFolderIsWaitedForThere) {
    ASSERT_TRUE(GrantAndKeepToken("e2b7c4a0-9d13-4f6e-8a25-6c0f1b3d7e94"));
    const std::string run = Env("XDG_RUNTIME_DIR");
    std::string elsewhere = run + "/pipewire-elsewhere.XXXXXX", own = run + "/kulvet-run.XXXXXX";
    ASSERT_NE(::mkdtemp(elsewhere.data()), nullptr);
    ASSERT_NE(::mkdtemp(own.data()), nullptr);
    Kulvet kulvet(run + "/kulvet-pipewire-elsewhere.err",
                  {"PIPEWIRE_RUNTIME_DIR=" + elsewhere, "XDG_RUNTIME_DIR=" + own});
    ASSERT_TRUE(FindWindow());
    const auto restartElsewhere = [&] {
        KillSessionProcesses("wireplumber");
        KillSessionProcesses("pipewire");
        ::unlink((run + "/pipewire-0").c_str());
        ASSERT_EQ(::symlink((elsewhere + "/pipewire-0").c_str(), (run + "/pipewire-0").c_str()), 0);
        RunCommand(Env("DISPLAY"), "PIPEWIRE_RUNTIME_DIR=" + elsewhere + " pipewire >>" + run +
                                       "/session.log 2>&1 </dev/null &");
        for (int i = 0; i < 200 && !PipeWireAnswers({elsewhere + "/pipewire-0"}); ++i) {
            std::this_thread::sleep_for(25ms);
        }
        RunCommand(Env("DISPLAY"), "wireplumber >>" + run + "/session.log 2>&1 </dev/null &");
    };
    ExpectItComesBack(kulvet, restartElsewhere, "the connection to PipeWire was lost");
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
    // PipeWire back in its usual place for the tests after this one.
    KillSessionProcesses("pipewire");
    ::unlink((run + "/pipewire-0").c_str());
    RestartPipeWire();
}

// Whether `name` has an owner on the session bus.
bool OnTheBus(const std::string& name) {
    return RunCommand(Env("DISPLAY"),
                      "gdbus call --session --dest org.freedesktop.DBus --object-path "
                      "/org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner " +
                          name + " 2>/dev/null")
               .find("true") != std::string::npos;
}

// Ends the session's `program` and starts it again, waiting until `name` has
// gone from the bus and then until it is back.
void RestartOnTheBus(const char* program, const std::string& command, const std::string& name) {
    KillSessionProcesses(program);
    for (int i = 0; i < 200 && OnTheBus(name); ++i) {
        std::this_thread::sleep_for(25ms);
    }
    Restart(program, command);
    for (int i = 0; i < 200 && !OnTheBus(name); ++i) {
        std::this_thread::sleep_for(25ms);
    }
}

// The GNOME portal, whose dialog these tests answer, as the session started
// it: one that ended while PipeWire restarted would come back started by the
// bus, whose dialog the test's keys may not reach.
void FreshDialogPortal() {
    RestartOnTheBus("xdg-desktop-portal-gnome", "/usr/libexec/xdg-desktop-portal-gnome",
                    "org.freedesktop.impl.portal.desktop.gnome");
    if (std::atoi(Env("KULVET_MUTTER_MAJOR").c_str()) >= 46) {
        // xdg-desktop-portal 1.20 and later offer no source types from a
        // backend that started after them: the front end again too.
        RestartOnTheBus("xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal",
                        "org.freedesktop.portal.Desktop");
    }
}

// The user's no holds for the run, whatever restarts under it.
TEST_F(ServicesRestart, ACancelledShareStaysCancelledWhenPipeWireRestarts) {
    ::unlink(TokenPath().c_str());
    FreshDialogPortal();
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-cancelled.err");
    ASSERT_TRUE(FindWindow());
    keysThroughXTest = true;
    std::string errors;
    for (int i = 0; i < 40 && errors.find("cancelled") == std::string::npos; ++i) {
        Press({kEscape});
        std::this_thread::sleep_for(250ms);
        errors = kulvet.ErrorOutput();
    }
    ASSERT_NE(errors.find("cancelled"), std::string::npos) << errors;
    RestartPipeWire();
    std::this_thread::sleep_for(3s);  // time enough to share again, were it to
    EXPECT_EQ(kulvet.ErrorOutput(), errors);
    EXPECT_EQ(LiveSwatch(), clBlack);
    EXPECT_EQ(CaptureAndCopy("#FFFFFF"), "#FFFFFF");
    Press({kEscape});
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
    EXPECT_NE(::access(TokenPath().c_str(), F_OK), 0);  // nothing granted, nothing kept
}

// The portal leaves the bus while its first dialog is up: one line, the
// failure value, and, once it is back, the share asked for again (nothing
// was granted, so the dialog), whose cancel ends sharing.
TEST_F(ServicesRestart, ThePortalLeavingWhileTheDialogIsUpIsALoss) {
    ::unlink(TokenPath().c_str());
    FreshDialogPortal();
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-portal-dialog.err");
    ASSERT_TRUE(FindWindow());
    keysThroughXTest = true;
    std::this_thread::sleep_for(1500ms);  // the dialog is up by now
    ASSERT_EQ(kulvet.ErrorOutput(), "");
    Restart("xdg-desktop-portal", "/usr/libexec/xdg-desktop-portal");
    const std::string gone =
        "kulvet: the live colour is unavailable: the desktop portal went away; Kulvet shares the "
        "screen again when it can.\n";
    EXPECT_EQ(WaitForLines(kulvet, 1, 5), gone);
    EXPECT_EQ(LiveSwatch(), clBlack);
    std::string errors;
    for (int i = 0; i < 40 && errors.find("cancelled") == std::string::npos; ++i) {
        Press({kEscape});
        std::this_thread::sleep_for(250ms);
        errors = kulvet.ErrorOutput();
    }
    EXPECT_EQ(errors, gone +
                          "kulvet: the live colour is unavailable: the screen share was cancelled; "
                          "Kulvet asks again when the monitors change.\n");
    EXPECT_EQ(LiveSwatch(), clBlack);
    Press({kEscape});
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
}

// PipeWire goes away while the share runs: one line says so, the live swatch
// shows the failure value, and the window keeps working. mutter's casts, the
// test's pointer included, end with PipeWire, so its keys go through
// Xwayland's XTest. When PipeWire comes back after a long time away, the
// share is asked for again as soon as it answers, not after waits that grew
// while it was away.
class ServicesGone : public ServicesRestart {};

TEST_F(ServicesGone, PipeWireGoingAwayShowsTheFailureValue) {
    const std::string seed = "3e9b8d71-0c4a-4f25-b6e2-7d1a5c9f0b38";
    ASSERT_TRUE(GrantAndKeepToken(seed));
    Kulvet kulvet(Env("XDG_RUNTIME_DIR") + "/kulvet-5.err");
    ASSERT_TRUE(FindWindow());
    MoveTo(kBoundaryX + 50, kBandY + 10);
    ASSERT_EQ(CaptureAndCopy("#1464C8"), "#1464C8");

    ASSERT_GT(KillSessionProcesses("pipewire"), 0);
    const auto killedAt = std::chrono::steady_clock::now();
    keysThroughXTest = true;
    std::string errors;
    for (int i = 0; i < 100 && errors.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        errors = kulvet.ErrorOutput();
    }
    EXPECT_EQ(errors,
              "kulvet: the live colour is unavailable: the connection to PipeWire was lost; "
              "Kulvet shares the screen again when it can.\n");
    EXPECT_EQ(LiveSwatch(), clBlack);
    EXPECT_EQ(CaptureAndCopy("#FFFFFF"), "#FFFFFF");
    Press({kControl, kBracketRight});
    EXPECT_EQ(CopyCurrent(), "#F7F7F7");
    // Attempts go on quietly, further and further apart, while PipeWire stays
    // away. What that costs is printed for the record, not judged here.
    const auto cpuTicks = [&kulvet] {
        std::istringstream stat(ReadFile("/proc/" + std::to_string(kulvet.Pid()) + "/stat"));
        std::string field;
        long ticks = 0;
        for (int i = 1; i <= 15 && stat >> field; ++i) {
            ticks += (i == 14 || i == 15) ? std::atol(field.c_str()) : 0;
        }
        return ticks;
    };
    const long before = cpuTicks();
    std::this_thread::sleep_for(5s);
    std::printf("kulvet's CPU over 5 s while PipeWire is away: %.1f %% of a core\n",
                100.0 * static_cast<double>(cpuTicks() - before) /
                    static_cast<double>(sysconf(_SC_CLK_TCK)) / 5);
    Press({kControl, kBracketRight});
    EXPECT_EQ(CopyCurrent(), "#EFEFEF");
    EXPECT_EQ(kulvet.ErrorOutput(), errors);

    // Away 17 s: waits that had kept doubling since the loss (0.5, 1, 2, 4,
    // 8, 16 s) would put the next attempt 15 s after PipeWire's return. The
    // bound leaves room for the portal's own stall of up to 10 s (see
    // ExpectItComesBack).
    std::this_thread::sleep_until(killedAt + 17s);
    RestartPipeWire();
    // A share made while the pointer is still shows nothing until the pointer
    // moves or the screen changes; a user moves it. The test's pointer went
    // with PipeWire's casts: a new one.
    input = std::make_unique<MutterInput>(SessionMonitors());
    TColor shown = LiveSwatch();
    for (int i = 0; i < 130 && shown != kRight; ++i) {
        MoveTo(kBoundaryX + 50 + i % 2, kBandY + 10);  // 100 ms each
        shown = LiveSwatch();
    }
    EXPECT_EQ(shown, kRight);
    EXPECT_EQ(WaitForLines(kulvet, 2, 1), errors + "kulvet: the live colour is back.\n");
    Press({kControl, kQ});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // for QtDBus
    // The test's own process for a monitor plugged in at run time.
    if (argc == 3 && std::string(argv[1]) == "--plug-virtual-monitor") {
        int width = 0, height = 0;
        return std::sscanf(argv[2], "%dx%d", &width, &height) == 2
                   ? PlugVirtualMonitor(width, height)
                   : 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
