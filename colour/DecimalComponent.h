#pragma once

#include "colour/Color.h"
#include "text/AnsiString.h"

// The leading decimal number of `text`, read as the C library's atol reads it
// (white space, one sign, digits, no digits giving 0) except that it never
// clamps: the value wraps modulo 2^32, as the original 32-bit atol did.
Component DecimalComponent(const AnsiString& text);

// Plain decimal digits, "-" before a negative value, no leading zeros.
AnsiString DecimalText(Component component);

// A change made to each component on its way into a colour (see Adjustments.h).
using ComponentAdjustment = Component (*)(Component);

// The colour whose red, green and blue components the three texts give, each
// read by DecimalComponent, then passed through `adjust` when there is one,
// and packed by PackColor: ("300", "0", "-1") gives 0x00FF002C.
TColor DecimalsToColor(const AnsiString& red, const AnsiString& green, const AnsiString& blue,
                       ComponentAdjustment adjust = nullptr);
