// Where the pixel under the pointer lies in a screencopy of a small box, for
// every transform and whole and fractional scales, checked against the way
// wlroots turns the box asked for into the copy's buffer: rotated back,
// multiplied by the scale in float, truncated.

#include "screen/wlroots/PixelBox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

OutputShape Shape(int width, int height, OutputTransform transform, double scale) {
    OutputShape shape;
    shape.mode = {width, height};
    shape.transform = transform;
    const Size shown = shape.Shown();
    shape.logical = {static_cast<int>(shown.width / scale), static_cast<int>(shown.height / scale)};
    return shape;
}

TEST(PixelBox, AQuarterTurnShowsTheBufferTurned) {
    // Seen on sway at transform 90 (the session tests' exact pixels): the
    // pointer at (x, y) of the shown 600×800 output is pixel (y, 599 − x) of
    // the 800×600 buffer, and at transform 270 pixel (799 − y, x).
    const Size shown{600, 800};
    const struct {
        OutputTransform transform;
        Point shownAt, bufferAt;
    } cases[] = {{1, {0, 0}, {0, 599}},   {1, {10, 20}, {20, 589}}, {1, {599, 799}, {799, 0}},
                 {3, {0, 0}, {799, 0}},   {3, {10, 20}, {779, 10}}, {3, {599, 799}, {0, 599}},
                 {5, {10, 20}, {20, 10}}, {7, {10, 20}, {779, 589}}};
    for (const auto& c : cases) {
        const Box b = Unrotated({c.shownAt.x, c.shownAt.y, 1, 1}, c.transform, shown);
        EXPECT_EQ((Point{b.x, b.y}), c.bufferAt)
            << "transform " << c.transform << " at " << c.shownAt.x << "," << c.shownAt.y;
    }
}

TEST(PixelBox, EveryTransformIsUndoneByItsInverse) {
    const Size shown{300, 200};
    for (OutputTransform t = 0; t < 8; ++t) {
        const Box box{7, 11, 5, 3};
        const Box buffer = Unrotated(box, t, shown);
        const Size unrotated = (t & 1) != 0 ? Size{200, 300} : shown;
        EXPECT_EQ(Rotated(buffer, t, unrotated), box) << "transform " << t;
        EXPECT_GE(buffer.x, 0);
        EXPECT_GE(buffer.y, 0);
        EXPECT_LE(buffer.x + buffer.width, unrotated.width) << "transform " << t;
        EXPECT_LE(buffer.y + buffer.height, unrotated.height) << "transform " << t;
    }
}

// For every pointer position: the box lies inside the output, and the copy
// that wlroots makes of it holds the pointer's pixel, where CopyFor says.
TEST(PixelBox, TheCopyHoldsThePointersPixelAtEveryScaleAndTransform) {
    for (const double scale : {1.0, 2.0, 3.0, 1.5, 1.25, 1.75}) {
        for (OutputTransform t = 0; t < 8; ++t) {
            const OutputShape shape =
                Shape(static_cast<int>(40 * scale), static_cast<int>(32 * scale), t, scale);
            const Size shown = shape.Shown();
            for (int y = 0; y < shown.height; ++y) {
                for (int x = 0; x < shown.width; ++x) {
                    const auto copy = CopyFor(shape, {x, y});
                    ASSERT_TRUE(copy) << x << "," << y;
                    const Box& r = copy->request;
                    ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.width <= shape.logical.width &&
                                r.y + r.height <= shape.logical.height)
                        << "box outside at scale " << scale << " transform " << t;
                    // As wlroots: the box turned back, then scaled in float and truncated.
                    const Box u = Unrotated(r, t, shape.logical);
                    const auto scaled = [&](int n) {
                        return static_cast<int>(static_cast<float>(n) * static_cast<float>(scale));
                    };
                    const Point origin{scaled(u.x), scaled(u.y)};
                    const Size copied{scaled(u.width), scaled(u.height)};
                    ASSERT_EQ(copy->origin, origin);
                    const Box pixel = Unrotated({x, y, 1, 1}, t, shown);
                    ASSERT_EQ(copy->pixel, (Point{pixel.x, pixel.y}));
                    const int dx = copy->pixel.x - origin.x, dy = copy->pixel.y - origin.y;
                    ASSERT_TRUE(dx >= 0 && dy >= 0 && dx < copied.width && dy < copied.height)
                        << "pixel " << x << "," << y << " outside its copy at scale " << scale
                        << " transform " << t;
                }
            }
        }
    }
}

TEST(PixelBox, OneLogicalPixelAtWholeScalesAndMoreAtFractionalOnes) {
    const struct {
        double scale;
        Point pointer;
        Box request;
    } cases[] = {{1, {123, 45}, {123, 45, 1, 1}},
                 {2, {201, 301}, {100, 150, 1, 1}},
                 {1.5, {601, 0}, {400, 0, 2, 2}},
                 // At the far edge the box moves in rather than stick out.
                 {1.5, {1199, 899}, {798, 598, 2, 2}},
                 // At 1.25 only a box that ends on a whole device pixel reaches
                 // the last column.
                 {1.25, {500, 1}, {400, 0, 3, 3}},
                 {1.25, {999, 749}, {796, 596, 4, 4}}};
    for (const auto& c : cases) {
        const OutputShape shape =
            Shape(static_cast<int>(800 * c.scale), static_cast<int>(600 * c.scale), 0, c.scale);
        const auto copy = CopyFor(shape, c.pointer);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->request, c.request) << "scale " << c.scale;
    }
}

TEST(PixelBox, NoCopyOutsideTheOutputOrBeforeItsShapeIsKnown) {
    const OutputShape shape = Shape(800, 600, 0, 1);
    EXPECT_FALSE(CopyFor(shape, {800, 0}));
    EXPECT_FALSE(CopyFor(shape, {-5, 10}));
    EXPECT_FALSE(CopyFor(shape, {0, 600}));
    EXPECT_FALSE(CopyFor(OutputShape{}, {0, 0}));
}

TEST(PixelBox, ThePixelIsReadInItsFormatAndRowOrder) {
    // 2×2 with a padded stride: B, G, R, X in memory for XRGB8888.
    const int stride = 12;
    std::vector<std::uint8_t> p(stride * 2, 0xEE);
    const auto put = [&](int x, int y, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
        std::uint8_t* q = &p[y * stride + x * 4];
        q[0] = a, q[1] = b, q[2] = c, q[3] = 0;
    };
    put(0, 0, 0x10, 0x20, 0x30);
    put(1, 0, 0x11, 0x21, 0x31);
    put(0, 1, 0x12, 0x22, 0x32);
    put(1, 1, 0x13, 0x23, 0x33);
    const Size size{2, 2};
    constexpr std::uint32_t kXrgb = 1, kArgb = 0, kXbgr = 0x34324258;
    EXPECT_EQ(PixelOfCopy(p.data(), kXrgb, size, stride, false, {1, 0}),
              PackColor(0x31, 0x21, 0x11));
    EXPECT_EQ(PixelOfCopy(p.data(), kArgb, size, stride, false, {0, 1}),
              PackColor(0x32, 0x22, 0x12));
    EXPECT_EQ(PixelOfCopy(p.data(), kXrgb, size, stride, true, {0, 0}),
              PackColor(0x32, 0x22, 0x12));
    EXPECT_EQ(PixelOfCopy(p.data(), kXbgr, size, stride, false, {1, 1}),
              PackColor(0x13, 0x23, 0x33));
    EXPECT_EQ(PixelOfCopy(p.data(), kXrgb, size, stride, false, {2, 0}), CLR_INVALID);
    EXPECT_EQ(PixelOfCopy(p.data(), 0x36314752 /* RG16 */, size, stride, false, {0, 0}),
              CLR_INVALID);
}

}  // namespace
