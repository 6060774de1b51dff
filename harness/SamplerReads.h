#pragma once

#include "screen/Screen.h"

// The screen reads of one sampler pass, as the window makes them, without the
// window: what the benchmarks time. Returns a sum of what was read, for a sink.
inline TColor SamplerReads() {
    TPoint p{-1, -1};
    GetCursorPos(&p);
    ScreenDeviceContext dc;
    return GetPixel(dc.get(), p.x, p.y) + GetPixel(dc.get(), p.x, p.y);
}
