// The real program on Qt's own Wayland platform: a headless GNOME session
// without Xwayland (KULVET_NO_X11=1), every command through keys sent by
// mutter's RemoteDesktop interface, the clipboard read and set with
// wl-paste and wl-copy. Nothing here can see the window itself, so the
// clipboard after Ctrl+C is what each step is judged by. The known colours
// come from a full-screen window of this test's own, below Kulvet's.
// Run by run-in-session, which starts the session and this test inside it.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "MutterInput.h"
#include "SessionTest.h"

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kAlt = 0xffe9, kReturn = 0xff0d, kRight = 0xff53, kShift = 0xffe1;

// The painter's two colours, meeting at x = kBoundaryX on the 640x480
// monitor: far right, clear of wherever mutter places Kulvet's window.
constexpr int kBoundaryX = 560, kProbeY = 450;
const char* const kLeftCode = "#C83214";
const char* const kRightCode = "#1464C8";

// The test binary started again as a plain Wayland client that fills its
// monitor with the two colours. Once the compositor has shown its first
// picture (the frame callback that lets a second paint through), it touches
// KULVET_TEST_PAINTER, the file named there.
class Painter final : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(), size()), QColor(QString::fromLatin1(kLeftCode)));
        painter.fillRect(QRect(kBoundaryX, 0, width() - kBoundaryX, height()),
                         QColor(QString::fromLatin1(kRightCode)));
        if (++paints_ == 1) {
            requestUpdate();
        } else if (paints_ == 2) {
            std::ofstream(Env("KULVET_TEST_PAINTER")) << "shown\n";
        }
    }

private:
    int paints_ = 0;
};

int RunPainter(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    Painter painter;
    painter.showFullScreen();
    return QGuiApplication::exec();
}

std::string ThisProgram() {
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// Kulvet's side of its Wayland connection, from the log that WAYLAND_DEBUG
// writes to its standard error: which of its surfaces has the keyboard, the
// key presses it received, the clipboard selections it set.
struct WaylandLog {
    int enters = 0, presses = 0, selections = 0;
    std::string focused;  // "wl_surface@N" (or #N), or empty while another client has it
};

// Where an object of `interface` is first named in a line of that log, from
// `from` on: libwayland before 1.23 writes "wl_surface@32", later ones
// "wl_surface#32".
std::size_t FindObject(const std::string& line, const std::string& interface,
                       std::size_t from = 0) {
    for (std::size_t at = line.find(interface, from); at != std::string::npos;
         at = line.find(interface, at + 1)) {
        const char separator = line[at + interface.size()];
        if (separator == '@' || separator == '#') {
            return at;
        }
    }
    return std::string::npos;
}

WaylandLog ReadWaylandLog(const std::string& text) {
    WaylandLog log;
    // Whole lines only: libwayland writes each one in several pieces.
    std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" -> ") != std::string::npos) {  // a request of Kulvet's
            log.selections += FindObject(line, "wl_data_device") != std::string::npos &&
                              line.find(".set_selection(") != std::string::npos;
            continue;
        }
        const std::size_t keyboard = FindObject(line, "wl_keyboard");
        const std::size_t open = line.find('(', keyboard);
        if (keyboard == std::string::npos || open == std::string::npos) {
            continue;
        }
        const std::size_t dot = line.find('.', keyboard);
        const std::string event = line.substr(dot + 1, open - dot - 1);
        if (event == "enter") {
            ++log.enters;
            const std::size_t surface = FindObject(line, "wl_surface", open);
            log.focused = line.substr(surface, line.find_first_of(",)", surface) - surface);
        } else if (event == "leave") {
            log.focused.clear();
        } else if (event == "key") {
            log.presses += line.compare(line.rfind(", ") + 2, 2, "1)") == 0;
        }
    }
    return log;
}

class KulvetWithoutXwayland : public testing::Test {
protected:
    MutterInput input;
    const std::string runtime = Env("XDG_RUNTIME_DIR");
    const std::string errorFile = runtime + "/kulvet-nox.err";
    std::string window;  // the main window's surface

    WaylandLog Log() const { return ReadWaylandLog(ReadFile(errorFile)); }
    // Polls Kulvet's log until `done`, ten seconds at most.
    bool WaitFor(const std::function<bool(const WaylandLog&)>& done) const {
        for (int i = 0; i < 500; ++i) {
            if (done(Log())) {
                return true;
            }
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // The main window has the keyboard again, after `enters` earlier entries.
    bool MainWindowHasTheKeyboard(int enters) const {
        return WaitFor(
            [&](const WaylandLog& log) { return log.enters > enters && log.focused == window; });
    }
    bool ADialogHasTheKeyboard() const {
        return WaitFor(
            [&](const WaylandLog& log) { return !log.focused.empty() && log.focused != window; });
    }

    // wl-copy and wl-paste (WAYLAND_DISPLAY from the session, no DISPLAY)
    // take the keyboard for a moment with a surface of their own: each waits
    // until Kulvet's window has it back.
    std::string Clipboard() {
        const int enters = Log().enters;
        const std::string text = RunCommand("", "wl-paste --no-newline 2>/dev/null");
        EXPECT_TRUE(MainWindowHasTheKeyboard(enters)) << "after wl-paste";
        return text;
    }
    void SetClipboard(const std::string& text) {
        const int enters = Log().enters;
        RunCommand("", "wl-copy -- '" + text + "' >/dev/null 2>&1");
        EXPECT_TRUE(MainWindowHasTheKeyboard(enters)) << "after wl-copy";
    }

    // The keys, and then until Kulvet has received their presses.
    void Press(std::initializer_list<std::uint32_t> keys) {
        const int presses = Log().presses + static_cast<int>(keys.size());
        input.Chord(keys);
        EXPECT_TRUE(WaitFor([&](const WaylandLog& log) { return log.presses >= presses; }))
            << "keys that never reached Kulvet";
    }
    void MoveTo(int x, int y) {
        input.MovePointer(x, y);
        std::this_thread::sleep_for(100ms);
    }
    // Ctrl+C, and the clipboard once Kulvet has set it.
    std::string CopyCurrent() {
        const int selections = Log().selections;
        Press({kControl, 'c'});
        EXPECT_TRUE(WaitFor([&](const WaylandLog& log) { return log.selections > selections; }))
            << "Ctrl+C set no clipboard";
        return Clipboard();
    }
    // F1 then Ctrl+C until the clipboard holds `expected` (the stream's first
    // frame may still be on its way), or five seconds have passed.
    std::string CaptureAndCopy(const std::string& expected) {
        std::string got;
        for (int i = 0; i < 25; ++i) {
            Press({kF1});
            if ((got = CopyCurrent()) == expected) {
                break;
            }
            std::this_thread::sleep_for(200ms);
        }
        return got;
    }
};

TEST_F(KulvetWithoutXwayland, EveryCommandByKeysWithTheClipboardOfWayland) {
    ASSERT_EQ(Env("KULVET_NO_X11"), "1");
    ASSERT_EQ(Env("DISPLAY"), "");
    ASSERT_NE(Env("WAYLAND_DISPLAY"), "");
    // A grant for the share, so that no dialog asks.
    const std::string token = "2f6e8a1c-4b3d-4e7f-9a05-c1d2e3f4a5b6";
    ASSERT_TRUE(SeedScreenCastPermission(token));
    ::mkdir((Env("XDG_STATE_HOME") + "/kulvet").c_str(), 0700);
    std::ofstream(Env("XDG_STATE_HOME") + "/kulvet/screencast-token") << token;

    // mutter's seat has a keyboard only once the remote-desktop session has
    // sent a key: before that, a window that maps gets no keyboard to focus.
    input.Chord({kShift});

    // Kulvet's window maps after the painter's, so it sits on top.
    const std::string shown = runtime + "/painter-shown";
    ChildProcess painter(ThisProgram(), {"KULVET_TEST_PAINTER=" + shown, "QT_QPA_PLATFORM=wayland"},
                         runtime + "/kulvet-painter.err");
    for (int i = 0; i < 500 && ::access(shown.c_str(), F_OK) != 0; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(::access(shown.c_str(), F_OK), 0) << ReadFile(runtime + "/kulvet-painter.err");
    ChildProcess kulvet(Env("KULVET_BINARY"), {"WAYLAND_DEBUG=client"}, errorFile);

    // mutter gives a new window the keyboard as it maps it.
    ASSERT_TRUE(WaitFor([](const WaylandLog& log) { return !log.focused.empty(); }))
        << "the window never had the keyboard";
    window = Log().focused;

    // F1 over each side of the boundary, exactly.
    MoveTo(kBoundaryX, kProbeY);
    ASSERT_EQ(CaptureAndCopy(kRightCode), kRightCode);
    MoveTo(kBoundaryX - 1, kProbeY);
    EXPECT_EQ(CaptureAndCopy(kLeftCode), kLeftCode);

    // Ctrl+V puts a code in Edit6, which has the focus from the start, and the
    // key releases apply it; then each adjustment in turn.
    SetClipboard("#3A7B5C");
    Press({kControl, 'v'});
    const struct {
        std::uint32_t key;
        const char* code;
    } adjustments[] = {{']', "#327354"}, {'[', "#3A7B5C"}, {'w', "#336666"}};
    for (const auto& step : adjustments) {
        Press({kControl, step.key});
        EXPECT_EQ(CopyCurrent(), step.code) << "Ctrl+" << static_cast<char>(step.key);
    }

    // The colour dialog, cancelled and then confirmed unchanged: each time the
    // Tab after it moves the focus one field on (Edit6, then (R), then (G)),
    // whose whole value a 9 then replaces. Ctrl+A, as that Tab reaches the
    // window before the compositor gives it the keyboard back, and so leaves
    // the field's text unselected, on XWayland too (a real Tab selects it).
    const struct {
        std::uint32_t closeKey;
        const char* code;
    } dialogs[] = {{kEscape, "#096666"}, {kReturn, "#090966"}};
    for (const auto& round : dialogs) {
        Press({kControl, 's'});
        ASSERT_TRUE(ADialogHasTheKeyboard()) << "no colour dialog";
        const int enters = Log().enters;
        Press({round.closeKey});
        ASSERT_TRUE(MainWindowHasTheKeyboard(enters)) << "the colour dialog stayed";
        Press({kControl, 'a'});
        Press({'9'});
        EXPECT_EQ(CopyCurrent(), round.code);
    }

    // The version box, from the menu bar by keys (Alt, then the third item);
    // the main window's shortcuts do not reach it while the box is open.
    Press({kAlt});
    Press({kRight});
    Press({kRight});
    Press({kReturn});
    ASSERT_TRUE(ADialogHasTheKeyboard()) << "no version box";
    Press({kControl, ']'});
    const int enters = Log().enters;
    Press({kEscape});
    ASSERT_TRUE(MainWindowHasTheKeyboard(enters)) << "the version box stayed";
    EXPECT_EQ(CopyCurrent(), "#090966");
    Press({kControl, ']'});
    EXPECT_EQ(CopyCurrent(), "#01015E");

    Press({kControl, 'q'});
    EXPECT_EQ(kulvet.WaitForExit(10), 0);
    // What Kulvet wrote itself, without the Wayland log.
    std::string errors;
    std::istringstream lines(ReadFile(errorFile));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("[", 0) != 0) {
            errors += line + '\n';
        }
    }
    EXPECT_EQ(errors, "");
}

}  // namespace

int main(int argc, char** argv) {
    if (!Env("KULVET_TEST_PAINTER").empty()) {
        return RunPainter(argc, argv);
    }
    QCoreApplication app(argc, argv);  // for QtDBus
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
