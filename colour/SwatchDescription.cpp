/*
 * Joins a colour's code and its three decimal components, all read from one value already masked
 * to 24 bits.
 */
#include "colour/SwatchDescription.h"

#include "colour/ColorCode.h"
#include "colour/DecimalComponent.h"

AnsiString SwatchDescription(TColor color) {
    const TColor rgb = color & 0x00FFFFFF;
    return ColorToCode(rgb) + " (R)" + DecimalText(RedOf(rgb)) + " (G)" +
           DecimalText(GreenOf(rgb)) + " (B)" + DecimalText(BlueOf(rgb));
}
