#pragma once

#include "colour/Color.h"
#include "text/AnsiString.h"

// What a swatch of `color` tells assistive technology: its code and its three
// decimal components under the window's column heads, "#FF8000 (R)255 (G)128 (B)0".
// The top byte is not part of a painted colour and is left out.
AnsiString SwatchDescription(TColor color);
