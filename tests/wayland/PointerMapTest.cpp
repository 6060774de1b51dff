// Which monitor holds the pointer, and the points handed out for it, from
// what each monitor's stream says alone.

#include "screen/wayland/PointerMap.h"

#include <gtest/gtest.h>

namespace {

using PointerMap::Location;
using PointerMap::MonitorView;

MonitorView Monitor(std::int64_t width, std::int64_t height) {
    MonitorView m;
    m.width = width;
    m.height = height;
    return m;
}
MonitorView WithPointer(MonitorView m, std::int64_t x, std::int64_t y, std::uint64_t serial) {
    m.pointerInside = true;
    m.pointerX = x;
    m.pointerY = y;
    m.pointerSerial = serial;
    return m;
}

// A 640 × 480 layout monitor at scale 1 beside one at scale 2 (1280 × 960
// device pixels): the pointer's device pixel is read as it is, odd ones too.
TEST(PointerMap, ThePointerIsItsMonitorsDevicePixel) {
    const std::vector<MonitorView> monitors = {Monitor(640, 480),
                                               WithPointer(Monitor(1280, 960), 1279, 957, 1)};
    const auto pointer = PointerMap::Pointer(monitors);
    ASSERT_TRUE(pointer.has_value());
    EXPECT_EQ(pointer->monitor, 1u);
    const auto back = PointerMap::FromPoint(monitors, PointerMap::ToPoint(*pointer));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->monitor, 1u);
    EXPECT_EQ(back->x, 1279);
    EXPECT_EQ(back->y, 957);
}

TEST(PointerMap, TheMonitorThatHoldsThePointerAnswers) {
    const struct {
        const char* what;
        std::vector<MonitorView> monitors;
        std::optional<std::size_t> holder;
    } cases[] = {
        {"nobody reports it", {Monitor(640, 480), Monitor(640, 480)}, std::nullopt},
        // Near an edge both report; the neighbour's is outside its own picture.
        {"a neighbour's report outside its picture",
         {WithPointer(Monitor(640, 480), 640, 10, 9), WithPointer(Monitor(640, 480), 0, 10, 3)},
         1},
        {"negative", {WithPointer(Monitor(640, 480), -1, 10, 9)}, std::nullopt},
        {"inside two pictures: the newer report",
         {WithPointer(Monitor(640, 480), 639, 10, 4), WithPointer(Monitor(640, 480), 0, 10, 5)},
         1},
        {"inside two pictures, the other way",
         {WithPointer(Monitor(640, 480), 639, 10, 6), WithPointer(Monitor(640, 480), 0, 10, 5)},
         0},
        {"a monitor without a picture yet", {WithPointer(Monitor(0, 0), 0, 0, 1)}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pointer = PointerMap::Pointer(c.monitors);
        ASSERT_EQ(pointer.has_value(), c.holder.has_value());
        if (pointer) {
            EXPECT_EQ(pointer->monitor, *c.holder);
        }
    }
}

TEST(PointerMap, APointThatNoPictureHoldsIsNotRead) {
    const std::vector<MonitorView> monitors = {Monitor(640, 480), Monitor(320, 240)};
    const TPoint outside[] = {
        {-1, 0},
        {0, -1},
        {640, 0},                                                 // past the first picture
        {static_cast<std::int32_t>(PointerMap::kBand) + 320, 0},  // past the second
        {static_cast<std::int32_t>(PointerMap::kBand), 240},
        {static_cast<std::int32_t>(2 * PointerMap::kBand), 0},  // no third monitor
    };
    for (const TPoint p : outside) {
        EXPECT_FALSE(PointerMap::FromPoint(monitors, p).has_value()) << p.x << ", " << p.y;
    }
    const auto corner =
        PointerMap::FromPoint(monitors, {static_cast<std::int32_t>(PointerMap::kBand) + 319, 239});
    ASSERT_TRUE(corner.has_value());
    EXPECT_EQ(corner->monitor, 1u);
}

}  // namespace
