#pragma once

#include "colour/Color.h"
#include "components/win32/Win32.h"

// The colour a TColor paints in: a system colour by its index (an index
// Windows does not know, as CLR_INVALID's 255, as black), any other as its
// red, green and blue.
COLORREF PaintedColor(TColor color);

// A brush of one colour, made on first use and replaced when the colour changes.
class ColorBrush final {
public:
    ColorBrush() = default;
    ~ColorBrush() { Reset(); }
    ColorBrush(const ColorBrush&) = delete;
    ColorBrush& operator=(const ColorBrush&) = delete;

    HBRUSH For(TColor color);
    void Reset();

private:
    HBRUSH brush_ = nullptr;
    COLORREF color_ = 0;
};
