// The program as a user runs it: a real X server, real key presses through
// XTest, and the real clipboard.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "XTestClient.h"
#include "XvfbServer.h"
#include "screen/x11/XcbScreen.h"

namespace {

using namespace std::chrono_literals;

class KulvetOnX11 : public testing::Test {
protected:
    XvfbServer server{640, 480, 24};
    XTestClient client{server.Display()};
    XcbScreen screen{server.Display()};
    std::unique_ptr<ChildProcess> kulvet;
    XTestClient::Geometry window{};
    const std::string errorFile = testing::TempDir() + "kulvet-errors-" + std::to_string(getpid());

    void SetUp() override {
        client.SetRootColour(0x00FF0000);  // pure blue
        kulvet = std::make_unique<ChildProcess>(
            KULVET_BINARY,
            std::vector<std::string>{"DISPLAY=" + server.Display(), "QT_QPA_PLATFORM=xcb",
                                     "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11"},  // an X11 session
            errorFile);
        for (int i = 0; i < 500; ++i) {
            if (auto found = client.FindWindow("Kulvet")) {
                window = *found;
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_NE(window.window, 0u) << "the window never appeared";
        Run("xdotool windowfocus --sync " + std::to_string(window.window));
        std::this_thread::sleep_for(300ms);
    }
    void TearDown() override { std::remove(errorFile.c_str()); }

    std::string Errors() const {
        std::ifstream file(errorFile);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // A broken connection is Qt's to report: its one line and exit status 1.
    // Nothing of ours may be torn down after Qt's own state has gone, which
    // used to end in SIGSEGV.
    void ExpectQtsExitOnABrokenConnection() {
        EXPECT_EQ(kulvet->WaitForExit(10), 1);  // nothing when a signal ended it
        const std::string errors = Errors();
        EXPECT_NE(errors.find("X11 connection broke"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("X11 connection broke"), errors.rfind("X11 connection broke"))
            << errors;
    }

    std::string Run(const std::string& command) { return RunCommand(server.Display(), command); }
    void Key(const std::string& keys) {
        Run("xdotool key --delay 30 " + keys);
        std::this_thread::sleep_for(200ms);
    }
    // Client coordinates of the layout, on the screen; the menu bar sits above them.
    int ScreenX(int clientX) const { return window.x + clientX; }
    int ScreenY(int clientY) const { return window.y + (window.height - 79) + clientY; }
    void ClickAt(int clientX, int clientY) {
        client.MovePointer(ScreenX(clientX), ScreenY(clientY));
        Run("xdotool click 1");
        std::this_thread::sleep_for(200ms);
    }
    // What the current swatch shows once it shows `expected`, or after five seconds.
    TColor SwatchBecomes(TColor expected) {
        return Eventually(expected, [this] { return screen.ReadPixel(ScreenX(17), ScreenY(58)); });
    }
    std::string ClipboardBecomes(const std::string& expected) {
        return Eventually(expected,
                          [this] { return Run("xclip -selection clipboard -o 2>/dev/null"); });
    }
    template <typename T, typename Read>
    static T Eventually(const T& expected, Read read) {
        T value = read();
        for (int i = 0; i < 250 && value != expected; ++i) {
            std::this_thread::sleep_for(20ms);
            value = read();
        }
        return value;
    }
    void SetClipboard(const std::string& text) {
        // xclip stays behind to serve the selection; it must not hold our pipe open.
        Run("printf '%s' '" + text + "' | xclip -selection clipboard -i >/dev/null 2>&1");
        std::this_thread::sleep_for(100ms);
    }
};

TEST_F(KulvetOnX11, OpensCentredWithItsTitle) {
    EXPECT_EQ(window.x, (640 - 251) / 2);
    EXPECT_EQ(window.y, (480 - 125) / 2);
    EXPECT_EQ(window.width, 243);
    EXPECT_EQ(SwatchBecomes(clWhite), clWhite);
    client.RequestClose(window.window);  // the close box
    EXPECT_EQ(kulvet->WaitForExit(10), 0);
}

// The two ways a session's end reaches the program.
TEST_F(KulvetOnX11, ExitsOneWhenTheServerGoes) {
    server.Stop();
    ExpectQtsExitOnABrokenConnection();
}

TEST_F(KulvetOnX11, ExitsOneWhenItsClientIsKilled) {
    client.KillClient(window.window);  // as xkill does
    ExpectQtsExitOnABrokenConnection();
}

TEST_F(KulvetOnX11, EndsAsOnCloseWhenAnotherClientDestroysTheWindow) {
    Run("xdotool windowclose " + std::to_string(window.window));
    EXPECT_EQ(kulvet->WaitForExit(10), 0);
}

TEST_F(KulvetOnX11, CapturesCopiesAndPastesWithTheKeyboard) {
    client.MovePointer(5, 5);  // over the blue root
    std::this_thread::sleep_for(200ms);
    Key("F1");
    EXPECT_EQ(SwatchBecomes(TColor{0x00FF0000}), TColor{0x00FF0000});

    ClickAt(126, 58);  // focus in Edit1
    Key("ctrl+c");
    EXPECT_EQ(ClipboardBecomes("#0000FF"), "#0000FF");

    SetClipboard("#123456");
    ClickAt(126, 58);
    Key("ctrl+v");
    EXPECT_EQ(SwatchBecomes(TColor{0x00FF0000}),
              TColor{0x00FF0000});  // pasted into Edit6, not applied yet
    SetClipboard("sentinel");
    Key("ctrl+c");
    EXPECT_EQ(ClipboardBecomes("#123456"), "#123456");  // Edit6 holds the pasted code
    ClickAt(60, 58);                                    // into Edit6
    Key("End");                                         // a key release there applies it
    EXPECT_EQ(SwatchBecomes(TColor{0x00563412}), TColor{0x00563412});

    SetClipboard("#00ff00");
    Key("ctrl+v");  // in Edit6 the releases of V and Ctrl apply at once
    EXPECT_EQ(SwatchBecomes(TColor{0x0000FF00}), TColor{0x0000FF00});

    Key("ctrl+q");
    EXPECT_EQ(kulvet->WaitForExit(10), 0);
}

TEST_F(KulvetOnX11, AdjustsWithTheBracketKeys) {
    SetClipboard("#F0F0F0");
    ClickAt(60, 58);
    Key("ctrl+v");
    Key("ctrl+bracketleft");
    EXPECT_EQ(SwatchBecomes(TColor{0x00F8F8F8}), TColor{0x00F8F8F8});
    Key("ctrl+bracketright ctrl+bracketright");
    EXPECT_EQ(SwatchBecomes(TColor{0x00E8E8E8}), TColor{0x00E8E8E8});
    Key("ctrl+w");
    EXPECT_EQ(SwatchBecomes(TColor{0x00FFFFFF}), TColor{0x00FFFFFF});
    Key("ctrl+q");
    EXPECT_EQ(kulvet->WaitForExit(10), 0);
}

}  // namespace

namespace {

// Qt cannot paint on an 8-bit colour-mapped screen; that is said up front too.
TEST(KulvetWithoutX11, NoDisplayOrOneItCannotDrawOnSaysSoInOneSentence) {
    XvfbServer eightBit(320, 240, 8, {"-cc", "3"});
    for (const std::string& environment :
         {std::string("env -i"), std::string("env -i DISPLAY=:4999"),
          "env -i DISPLAY=" + eightBit.Display()}) {
        const std::string output = RunCommand(
            ":4999", "timeout 10 " + environment + " " KULVET_BINARY " 2>&1; echo \"rc=$?\"");
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 2)
            << output;  // the sentence, then rc
        EXPECT_NE(output.find("kulvet: "), std::string::npos) << output;
        EXPECT_NE(output.find("rc=1"), std::string::npos) << output;
    }
}

TEST(KulvetWithoutX11, AWindowWithoutAReadableScreenKeepsRunning) {
    ChildProcess kulvet(KULVET_BINARY,
                        {"QT_QPA_PLATFORM=offscreen", "WAYLAND_DISPLAY=", "XDG_SESSION_TYPE=x11"});
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(kulvet.Running());  // sampling the failure value, not crashing
}

}  // namespace
