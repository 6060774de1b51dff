/*
 * Packs three components into one colour, masking each to its own byte.
 */
#include "colour/Color.h"

TColor PackColor(Component red, Component green, Component blue) {
    const auto low8 = [](Component c) { return static_cast<TColor>(c) & 0xFF; };
    return low8(red) | (low8(green) << 8) | (low8(blue) << 16);
}
