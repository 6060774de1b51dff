#pragma once

#include <cstdint>

#include "components/SystemColors.h"
#include "text/AnsiString.h"

using TFontCharset = std::uint8_t;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SHIFTJIS_CHARSET = 128;

// A font as a form description names it. A negative height is the height of
// the characters in pixels at 96 dpi, a positive one that of the whole cell.
// Which installed face draws it is each platform's business.
struct TFont {
    AnsiString Name;
    int Height = -12;
    TFontCharset Charset = DEFAULT_CHARSET;
    TColor Color = clWindowText;
};
