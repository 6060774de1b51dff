#pragma once

#include <cstdint>
#include <utility>

#include "colour/Color.h"

// A point in screen (device) pixels.
struct TPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Where the screen functions read from: the X server, or a stand-in in tests
// and on platforms without a readable screen.
class ScreenBackend {
public:
    virtual ~ScreenBackend() = default;
    // False when the position cannot be read; `point` is then left as it was.
    virtual bool ReadCursorPos(TPoint& point) = 0;
    // 0x00BBGGRR, or CLR_INVALID when the pixel cannot be read.
    virtual TColor ReadPixel(int x, int y) = 0;
    // Whether the pointer or the picture may have changed since the last call,
    // asked at the start of a pass; false lets the event loop wait. A backend
    // that cannot tell answers true every time.
    virtual bool TakeChange() { return true; }
};

// Answers every read with a failure: a platform whose screen cannot be read.
class UnreadableScreen final : public ScreenBackend {
public:
    bool ReadCursorPos(TPoint&) override { return false; }
    TColor ReadPixel(int, int) override { return CLR_INVALID; }
    // Every read fails alike: the first pass shows the failure value for good.
    bool TakeChange() override { return std::exchange(unread_, false); }

private:
    bool unread_ = true;
};
