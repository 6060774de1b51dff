/*
 * Turns TColor values into the COLORREFs and solid brushes that GDI paints with.
 */
#include "components/win32/Colors.h"

#include "components/SystemColors.h"

namespace {
constexpr unsigned kLastSystemColor = COLOR_MENUBAR;  // 30
}

COLORREF PaintedColor(TColor color) {
    if ((color & clSystemColor) != 0) {
        const unsigned index = color & 0xFF;
        return index <= kLastSystemColor ? GetSysColor(static_cast<int>(index)) : RGB(0, 0, 0);
    }
    return color & 0x00FFFFFF;
}

// The object keeps ownership: the handle is good until Reset or a call that paints another colour.
HBRUSH ColorBrush::For(TColor color) {
    const COLORREF painted = PaintedColor(color);
    // Painted colours are compared, so a changed system colour also gets a new brush. The null
    // test matters for black, which equals color_'s initial 0.
    if (brush_ == nullptr || painted != color_) {
        Reset();
        brush_ = CreateSolidBrush(painted);
        color_ = painted;
    }
    return brush_;
}

void ColorBrush::Reset() {
    if (brush_ != nullptr) {
        DeleteObject(brush_);
        brush_ = nullptr;
    }
}
