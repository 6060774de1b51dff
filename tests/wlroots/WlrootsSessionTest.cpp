// The wlroots reader on a real headless compositor (sway, or labwc with
// KULVET_COMPOSITOR=labwc) started by each test: a full-screen pattern client
// whose every pixel has its own colour, a virtual pointer moved to exact
// fractional points, and the reader driven as the sampler drives it.
// Run by run-wlroots, which gives the test its own runtime directory.

#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PatternClient.h"
#include "Session.h"
#include "VirtualPointer.h"
#include "screen/wlroots/WlrootsScreen.h"

namespace {

using namespace std::chrono_literals;

std::string ThisProgram() {
    char path[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// KULVET_WAIT_SCALE stretches the waits, for a compositor in an emulated
// machine (tools/guest), where a frame takes seconds.
int WaitScale() {
    const char* scale = std::getenv("KULVET_WAIT_SCALE");
    return scale != nullptr && std::atoi(scale) > 1 ? std::atoi(scale) : 1;
}

// What the sampler sees: the reader asked as each pass asks it.
struct Sampler {
    std::vector<std::string> lines;  // before the reader, which may say one at once
    WlrootsScreen screen;
    std::optional<TColor> colour;  // the newest pass's pixel
    int passes = 0;

    Sampler() : screen([this](const std::string& line) { lines.push_back(line); }) {}

    void Turn() {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (screen.TakeChange()) {
            ++passes;
            TPoint p;
            colour = screen.ReadCursorPos(p) ? screen.ReadPixel(p.x, p.y) : CLR_INVALID;
        }
    }
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = 3000ms) {
        const auto end = std::chrono::steady_clock::now() + limit * WaitScale();
        while (std::chrono::steady_clock::now() < end) {
            Turn();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    bool Shows(TColor wanted, std::chrono::milliseconds limit = 3000ms) {
        return Until([&] { return colour == wanted; }, limit);
    }
};

struct Layout {
    int width, height;  // logical
};

// A session with one output shaped as asked, the pattern on it and a pointer.
class WlrootsSession : public testing::Test {
protected:
    void Begin(int width, int height, double scale, int transform,
               std::vector<std::string> extra = {}) {
        scale_ = scale;
        compositor_ = std::make_unique<Compositor>(std::move(extra));
        ASSERT_TRUE(compositor_->Up()) << "the compositor did not start";
        ASSERT_TRUE(compositor_->Shape("HEADLESS-1", width, height, scale, transform));
        const bool turned = (transform & 1) != 0;
        layout_ = {static_cast<int>((turned ? height : width) / scale),
                   static_cast<int>((turned ? width : height) / scale)};
        pointer_ = std::make_unique<VirtualPointer>();
        ASSERT_TRUE(pointer_->Ready());
        pattern_ = StartPattern("HEADLESS-1", scale);
    }

    std::unique_ptr<Process> StartPattern(const std::string& output, double scale,
                                          int repaintHz = 0) {
        auto pattern = std::make_unique<Process>(
            std::vector<std::string>{ThisProgram(), "--pattern", output, std::to_string(scale),
                                     std::to_string(repaintHz)},
            std::vector<std::string>{}, true);
        EXPECT_TRUE(pattern->WaitForLine("shown", 10)) << "the pattern was not shown";
        return pattern;
    }

    // The pointer onto device pixel (x, y) of the shown output, `fx` and `fy`
    // of a pixel into it: by default a quarter, where the pixel the session's
    // rounded position names is the one the cursor's hotspot covers.
    void PointAt(int x, int y, int originX = 0, double fx = 0.25, double fy = 0.25) {
        pointer_->MoveTo(originX + (x + fx) / scale_, (y + fy) / scale_, layout_.width,
                         layout_.height);
    }

    double scale_ = 1;
    Layout layout_{0, 0};
    std::unique_ptr<Compositor> compositor_;
    std::unique_ptr<VirtualPointer> pointer_;
    std::unique_ptr<Process> pattern_;
};

struct Shape {
    const char* name;
    int width, height;
    double scale;
    int transform;
};

class ExactPixels : public WlrootsSession, public testing::WithParamInterface<Shape> {};

// Neighbouring pixels differ in colour, so a pixel read one column or row off
// (or from the unrotated buffer's wrong corner) fails.
TEST_P(ExactPixels, EveryPixelUnderThePointerIsTheOneRead) {
    const Shape& s = GetParam();
    ASSERT_NO_FATAL_FAILURE(Begin(s.width, s.height, s.scale, s.transform));
    Sampler sampler;
    const bool turned = (s.transform & 1) != 0;
    const int shownWidth = turned ? s.height : s.width, shownHeight = turned ? s.width : s.height;
    const std::vector<std::pair<int, int>> points = {{1, 1},
                                                     {2, 2},
                                                     {301, 203},
                                                     {302, 203},
                                                     {shownWidth / 2 + 1, shownHeight / 2},
                                                     {shownWidth - 1, shownHeight - 1},
                                                     {shownWidth - 2, 5},
                                                     {0, shownHeight - 1}};
    for (const auto& [x, y] : points) {
        PointAt(x, y);
        EXPECT_TRUE(sampler.Shows(PatternColour(x, y, 0)))
            << "at device pixel " << x << "," << y << ": got " << std::hex
            << sampler.colour.value_or(0) << " wanted " << PatternColour(x, y, 0);
    }
    EXPECT_TRUE(sampler.lines.empty()) << sampler.lines.front();
}

INSTANTIATE_TEST_SUITE_P(
    Wlroots, ExactPixels,
    testing::Values(
        Shape{"Scale1", 800, 600, 1, 0}, Shape{"Scale2", 1600, 1200, 2, 0},
        Shape{"Scale1_5", 1200, 900, 1.5, 0}, Shape{"Transform90", 800, 600, 1, 1},
        Shape{"Scale2Transform90", 1600, 1200, 2, 1}, Shape{"Scale2Transform180", 1600, 1200, 2, 2},
        Shape{"Scale2Transform270", 1600, 1200, 2, 3}, Shape{"Scale2Flipped", 1600, 1200, 2, 4},
        Shape{"Scale2Flipped90", 1600, 1200, 2, 5}, Shape{"Scale2Flipped180", 1600, 1200, 2, 6},
        Shape{"Scale2Flipped270", 1600, 1200, 2, 7},
        Shape{"Scale1_5Transform90", 1200, 900, 1.5, 1},
        Shape{"Scale1_5Transform270", 1200, 900, 1.5, 3},
        Shape{"Scale1_5Flipped270", 1200, 900, 1.5, 7}, Shape{"Scale1_25", 1000, 750, 1.25, 0}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// The pointer a fraction of a device pixel into a pixel, on both axes.
// wlroots draws the cursor with its hotspot on the pixel that the position
// falls in (truncated: `grim -c` shows the arrow unmoved from 0 to 0.99 of a
// pixel), but the cursor session reports the position rounded to the nearest
// pixel, and no protocol tells a client the fraction: from half a pixel on,
// the pixel read is the next one right or down. At the far edges, where the
// next one would lie outside the output, the reading is the tip's own pixel.
class PixelFractions : public WlrootsSession, public testing::WithParamInterface<Shape> {};

TEST_P(PixelFractions, ThePixelReadIsTheRoundedPositionsAndTheTipsAtTheFarEdges) {
    const Shape& s = GetParam();
    ASSERT_NO_FATAL_FAILURE(Begin(s.width, s.height, s.scale, s.transform));
    Sampler sampler;
    const double fractions[] = {0, 0.25, 0.5, 0.75, 0.99};
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{301, 203}, {s.width - 1, s.height - 1}}) {
        for (const double fx : fractions) {
            for (const double fy : fractions) {
                // From elsewhere each time, so that the reading is this case's own.
                PointAt(x - 3, y - 3);
                ASSERT_TRUE(sampler.Shows(PatternColour(x - 3, y - 3, 0)));
                PointAt(x, y, 0, fx, fy);
                const int readX = std::min(x + (fx >= 0.5 ? 1 : 0), s.width - 1);
                const int readY = std::min(y + (fy >= 0.5 ? 1 : 0), s.height - 1);
                EXPECT_TRUE(sampler.Shows(PatternColour(readX, readY, 0)))
                    << "at " << x << "+" << fx << "," << y << "+" << fy << " (scale " << s.scale
                    << "): got " << std::hex << sampler.colour.value_or(0) << " wanted "
                    << PatternColour(readX, readY, 0);
            }
        }
    }
    EXPECT_TRUE(sampler.lines.empty()) << sampler.lines.front();
}

INSTANTIATE_TEST_SUITE_P(
    Wlroots, PixelFractions,
    testing::Values(Shape{"Scale1", 800, 600, 1, 0}, Shape{"Scale2", 1600, 1200, 2, 0},
                    Shape{"Scale1_5", 1200, 900, 1.5, 0}, Shape{"Scale1_25", 1000, 750, 1.25, 0}),
    [](const testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// A repaint under a still pointer is read, and a still screen under a still
// pointer brings no pass.
TEST_F(WlrootsSession, ARepaintUnderAStillPointerIsReadAndStillnessRests) {
    ASSERT_NO_FATAL_FAILURE(Begin(800, 600, 1, 0));
    Sampler sampler;
    PointAt(123, 45);
    ASSERT_TRUE(sampler.Shows(PatternColour(123, 45, 0)));
    sampler.Until([] { return false; }, 300ms);
    const int passes = sampler.passes;
    sampler.Until([] { return false; }, 700ms);
    EXPECT_EQ(sampler.passes, passes) << "passes while nothing changed";
    pattern_->Send("tint 1");
    EXPECT_TRUE(sampler.Shows(PatternColour(123, 45, 1)));
    pattern_->Send("tint 2");
    EXPECT_TRUE(sampler.Shows(PatternColour(123, 45, 2)));
}

// Under a pointer that has rested for a second, a picture that changes every
// frame is read about ten times a second, not every frame (each read makes
// the compositor compose a frame); before that, every frame's change is read.
// The same picture drawn again and again makes reads rarer still, and a change
// after that is read all the same.
TEST_F(WlrootsSession, ChangesUnderARestingPointerAreReadTenTimesASecond) {
    ASSERT_NO_FATAL_FAILURE(Begin(800, 600, 1, 0));
    pattern_ = StartPattern("HEADLESS-1", 1, 60);
    Sampler sampler;
    PointAt(123, 45);
    ASSERT_TRUE(sampler.Shows(PatternColour(123, 45, 0)));
    const auto count = [&](std::chrono::milliseconds length) {
        const int before = sampler.passes;
        sampler.Until([] { return false; }, length);
        return sampler.passes - before;
    };
    pattern_->Send("cycle 1");
    const int moving = count(600ms);
    EXPECT_GE(moving, 15) << "reads in the first 0.6 s after the pointer stopped";
    sampler.Until([] { return false; }, 600ms);
    const int resting = count(2000ms);
    EXPECT_LE(resting, 24) << "reads in 2 s under a resting pointer";
    EXPECT_GE(resting, 8) << "reads in 2 s under a resting pointer";
    pattern_->Send("cycle 0");
    pattern_->Send("tint 1");  // then the same picture, 60 times a second
    ASSERT_TRUE(sampler.Shows(PatternColour(123, 45, 1)));
    sampler.Until([] { return false; }, 3000ms);
    pattern_->Send("tint 2");
    EXPECT_TRUE(sampler.Shows(PatternColour(123, 45, 2), 2000ms));
}

// While the pointer keeps moving (a move every 10 ms, a new position every
// frame) the colour follows it: each copy lands in the frame that also brings
// the next position, and is read all the same.
TEST_F(WlrootsSession, TheColourFollowsAPointerThatKeepsMoving) {
    ASSERT_NO_FATAL_FAILURE(Begin(800, 600, 1, 0));
    Sampler sampler;
    PointAt(100, 100);
    ASSERT_TRUE(sampler.Shows(PatternColour(100, 100, 0)));
    std::set<TColor> seen;
    for (int x = 101; x <= 160; ++x) {
        PointAt(x, 100);
        sampler.Until(
            [&] {
                if (sampler.colour) {
                    seen.insert(*sampler.colour);
                }
                return false;
            },
            10ms);
    }
    seen.erase(PatternColour(100, 100, 0));
    seen.erase(PatternColour(160, 100, 0));
    for (const TColor colour : seen) {
        EXPECT_EQ(GreenOf(colour), 100) << std::hex << colour << " is not on the path";
        EXPECT_TRUE(RedOf(colour) > 100 && RedOf(colour) < 160) << std::hex << colour;
    }
    EXPECT_GE(seen.size(), 5u) << "colours read while moving";
}

// The output's scale and transform changed while the reader runs, as a user
// changes the display settings: the pixels under the pointer stay exact.
TEST_F(WlrootsSession, AnOutputReshapedWhileRunningIsReadExactly) {
    ASSERT_NO_FATAL_FAILURE(Begin(800, 600, 1, 0));
    Sampler sampler;
    PointAt(301, 203);
    ASSERT_TRUE(sampler.Shows(PatternColour(301, 203, 0)));
    const struct {
        int width, height;
        double scale;
        int transform;
    } shapes[] = {{1000, 750, 1.25, 1}, {1600, 1200, 2, 0}, {800, 600, 1, 3}};
    for (const auto& shape : shapes) {
        pattern_.reset();
        ASSERT_TRUE(compositor_->Shape("HEADLESS-1", shape.width, shape.height, shape.scale,
                                       shape.transform));
        scale_ = shape.scale;
        const bool turned = (shape.transform & 1) != 0;
        const int shownWidth = turned ? shape.height : shape.width;
        const int shownHeight = turned ? shape.width : shape.height;
        layout_ = {static_cast<int>(shownWidth / shape.scale),
                   static_cast<int>(shownHeight / shape.scale)};
        pattern_ = StartPattern("HEADLESS-1", shape.scale);
        for (const auto& [x, y] : std::vector<std::pair<int, int>>{
                 {301, 203}, {shownWidth - 1, shownHeight - 1}, {2, 5}}) {
            PointAt(x, y);
            EXPECT_TRUE(sampler.Shows(PatternColour(x, y, 0)))
                << "at device pixel " << x << "," << y << " at scale " << shape.scale
                << " transform " << shape.transform << ": got " << std::hex
                << sampler.colour.value_or(0);
        }
    }
    EXPECT_TRUE(sampler.lines.empty()) << sampler.lines.front();
}

// The pointer hidden by the compositor: the failure value with one line, and
// the colour back once the pointer shows again.
TEST_F(WlrootsSession, AHiddenPointerReadsAsTheFailureValueUntilItShows) {
    ASSERT_NO_FATAL_FAILURE(Begin(800, 600, 1, 0));
    if (!compositor_->IsSway()) {
        GTEST_SKIP() << "hide_cursor is sway's";
    }
    Sampler sampler;
    PointAt(200, 100);
    ASSERT_TRUE(sampler.Shows(PatternColour(200, 100, 0)));
    ASSERT_EQ(compositor_->Run("swaymsg -q seat seat0 hide_cursor 100"), 0);
    EXPECT_TRUE(sampler.Shows(CLR_INVALID));
    EXPECT_EQ(sampler.lines.size(), 1u);
    PointAt(201, 100);
    EXPECT_TRUE(sampler.Shows(PatternColour(201, 100, 0)));
    ASSERT_EQ(compositor_->Run("swaymsg -q seat seat0 hide_cursor 0"), 0);
}

// A software cursor gives no positions at all.
TEST_F(WlrootsSession, ASoftwareCursorReadsAsTheFailureValueWithOneLine) {
    ASSERT_NO_FATAL_FAILURE(Begin(800, 600, 1, 0, {"WLR_NO_HARDWARE_CURSORS=1"}));
    Sampler sampler;
    PointAt(200, 100);
    sampler.Until([] { return false; }, 800ms);
    PointAt(300, 100);
    sampler.Until([] { return false; }, 500ms);
    EXPECT_EQ(sampler.colour, CLR_INVALID);
    ASSERT_EQ(sampler.lines.size(), 1u);
    EXPECT_NE(sampler.lines[0].find("no pointer position"), std::string::npos) << sampler.lines[0];
}

// A capture that paints the cursor silences the cursor sessions until the
// cursor's image changes.
TEST_F(WlrootsSession, ACaptureThatPaintsTheCursorIsSaidOnceAndTheColourComesBack) {
    ASSERT_NO_FATAL_FAILURE(Begin(800, 600, 1, 0));
    Sampler sampler;
    PointAt(200, 100);
    ASSERT_TRUE(sampler.Shows(PatternColour(200, 100, 0)));
    ASSERT_EQ(compositor_->Run("grim -c /dev/null"), 0);
    EXPECT_TRUE(sampler.Shows(CLR_INVALID));
    PointAt(210, 100);
    sampler.Until([] { return false; }, 400ms);
    EXPECT_EQ(sampler.colour, CLR_INVALID) << "positions after grim -c: the test knows less";
    EXPECT_EQ(sampler.lines.size(), 1u);
    // A new cursor image brings the sessions back.
    if (!compositor_->IsSway()) {
        GTEST_SKIP() << "the cursor's image is changed through sway's seat command";
    }
    ASSERT_EQ(compositor_->Run("swaymsg -q seat seat0 xcursor_theme default 32"), 0);
    PointAt(220, 100);
    EXPECT_TRUE(sampler.Shows(PatternColour(220, 100, 0)));
}

// A seat without a pointer is said, and read once one appears.
TEST_F(WlrootsSession, ASeatWithoutAPointerIsSaidAndReadOnceOneComes) {
    compositor_ = std::make_unique<Compositor>();
    ASSERT_TRUE(compositor_->Up());
    ASSERT_TRUE(compositor_->Shape("HEADLESS-1", 800, 600, 1, 0));
    ASSERT_NO_FATAL_FAILURE(pattern_ = StartPattern("HEADLESS-1", 1));
    layout_ = {800, 600};
    Sampler sampler;
    sampler.Until([] { return false; }, 300ms);
    EXPECT_EQ(sampler.colour, CLR_INVALID);
    ASSERT_EQ(sampler.lines.size(), 1u);
    EXPECT_NE(sampler.lines[0].find("no pointer"), std::string::npos) << sampler.lines[0];
    pointer_ = std::make_unique<VirtualPointer>();
    ASSERT_TRUE(pointer_->Ready());
    PointAt(400, 300);
    EXPECT_TRUE(sampler.Shows(PatternColour(400, 300, 0)));
}

// Two outputs side by side, the second added while running, then removed.
TEST_F(WlrootsSession, AnOutputAddedIsReadAndOneRemovedIsLeft) {
    ASSERT_NO_FATAL_FAILURE(Begin(800, 600, 1, 0));
    if (!compositor_->IsSway()) {
        GTEST_SKIP() << "only sway adds headless outputs at run time";
    }
    Sampler sampler;
    PointAt(100, 100);
    ASSERT_TRUE(sampler.Shows(PatternColour(100, 100, 0)));
    ASSERT_EQ(compositor_->Run("swaymsg -q create_output"), 0);
    ASSERT_TRUE(compositor_->Shape("HEADLESS-2", 640, 480, 1, 0));
    ASSERT_EQ(compositor_->Run("swaymsg -q output HEADLESS-2 position 800 0"), 0);
    auto second = StartPattern("HEADLESS-2", 1);
    layout_ = {800 + 640, 600};
    // The second pattern's own pixel (its x counts from its output's left).
    PointAt(3, 7, 800);
    EXPECT_TRUE(sampler.Shows(PatternColour(3, 7, 0)));
    PointAt(639, 479, 800);
    EXPECT_TRUE(sampler.Shows(PatternColour(639, 479, 0)));
    PointAt(799, 300);
    EXPECT_TRUE(sampler.Shows(PatternColour(799, 300, 0)));
    second.reset();
    ASSERT_EQ(compositor_->Run("swaymsg -q output HEADLESS-2 unplug"), 0);
    layout_ = {800, 600};
    PointAt(500, 200);
    EXPECT_TRUE(sampler.Shows(PatternColour(500, 200, 0)));
    EXPECT_TRUE(sampler.lines.empty()) << sampler.lines.front();
}

// The compositor ending is a loss, said once; the reader connects again to
// the next one on the same socket.
TEST_F(WlrootsSession, TheCompositorEndingIsALossAndItsSuccessorIsRead) {
    ASSERT_NO_FATAL_FAILURE(Begin(800, 600, 1, 0));
    Sampler sampler;
    PointAt(150, 150);
    ASSERT_TRUE(sampler.Shows(PatternColour(150, 150, 0)));
    pattern_.reset();
    pointer_.reset();
    compositor_->Stop();
    EXPECT_TRUE(sampler.Shows(CLR_INVALID));
    sampler.Until([] { return false; }, 1500ms);  // attempts that find nobody
    ASSERT_EQ(sampler.lines.size(), 1u);
    EXPECT_NE(sampler.lines[0].find("lost"), std::string::npos) << sampler.lines[0];
    ASSERT_TRUE(compositor_->Start());
    ASSERT_TRUE(compositor_->Shape("HEADLESS-1", 800, 600, 1, 0));
    pointer_ = std::make_unique<VirtualPointer>();
    pattern_ = StartPattern("HEADLESS-1", 1);
    PointAt(160, 150);
    EXPECT_TRUE(sampler.Shows(PatternColour(160, 150, 0), 5000ms));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--pattern") == 0) {
        return RunPatternClient(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
    }
    QCoreApplication application(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
