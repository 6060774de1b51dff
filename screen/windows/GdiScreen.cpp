/*
 * Reads the pointer and single pixels through GDI, and tells the caller when a pass is due. The
 * wake window's callbacks and the moves ReadCursorPos notices feed one WakeTiming, which gives
 * TakeChange both its answer and the window's next period.
 */
#include "screen/windows/GdiScreen.h"

#include "screen/windows/Gdi.h"
#include "screen/windows/WakeTiming.h"
#include "screen/windows/WakeWindow.h"

class GdiScreen::Wake {
public:
    Wake()
        : timing(WakeTiming::Clock::now()),
          window([this] { timing.Motion(); }, [this] { timing.Tick(); }) {}

    // Declared before the window, so it is built first and destroyed last: the window's callbacks
    // use it.
    WakeTiming timing;
    WakeWindow window;
};

namespace {

// The whole screen's device context for one read.
class ScreenDc final {
public:
    ScreenDc() : dc_(::GetDC(nullptr)) {}
    ~ScreenDc() {
        if (dc_ != nullptr) {
            ::ReleaseDC(nullptr, dc_);
        }
    }
    ScreenDc(const ScreenDc&) = delete;
    ScreenDc& operator=(const ScreenDc&) = delete;

    HDC get() const { return dc_; }

private:
    HDC dc_;
};

}  // namespace

GdiScreen::GdiScreen() : wake_(std::make_unique<Wake>()) {}

GdiScreen::~GdiScreen() = default;

bool GdiScreen::ReadCursorPos(TPoint& point) {
    POINT position;
    if (!::GetCursorPos(&position)) {
        return false;
    }
    point = {position.x, position.y};
    // A pointer at rest reports nothing: only a position unlike the last one read counts as a
    // move.
    if (point.x != lastPoint_.x || point.y != lastPoint_.y) {
        lastPoint_ = point;
        wake_->timing.Moved(WakeTiming::Clock::now());
    }
    return true;
}

TColor GdiScreen::ReadPixel(int x, int y) {
    const ScreenDc dc;
    // Off every monitor (and without a DC) GetPixel answers CLR_INVALID itself.
    return dc.get() == nullptr ? CLR_INVALID : ::GetPixel(dc.get(), x, y);
}

bool GdiScreen::TakeChange() {
    const auto now = WakeTiming::Clock::now();
    const bool pass = wake_->timing.TakePass(now);
    // Comes after TakePass, with the same instant, so the period follows the timing as that call
    // left it.
    wake_->window.SetPeriod(wake_->timing.Period(now));
    return pass;
}
