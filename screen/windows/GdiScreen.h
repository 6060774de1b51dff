#pragma once

#include <memory>

#include "screen/ScreenBackend.h"

// The screen through GDI: GetCursorPos, and GetDC(NULL), GetPixel and
// ReleaseDC for each pixel, in physical pixels of the whole virtual screen
// (the program's manifest declares per-monitor awareness). The loop rests
// between passes: raw mouse input wakes it on motion, a timer under a still
// pointer (WakeTiming). Needs the thread's message loop, which delivers both.
class GdiScreen final : public ScreenBackend {
public:
    GdiScreen();
    ~GdiScreen() override;
    GdiScreen(const GdiScreen&) = delete;
    GdiScreen& operator=(const GdiScreen&) = delete;

    bool ReadCursorPos(TPoint& point) override;
    TColor ReadPixel(int x, int y) override;
    bool TakeChange() override;

private:
    class Wake;
    std::unique_ptr<Wake> wake_;
    TPoint lastPoint_{};
};
