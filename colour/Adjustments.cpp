#include "colour/Adjustments.h"

#include <algorithm>
#include <cstdint>

// The step is taken in 64 bits so that no component, however far out of
// range, overflows on the way.

Component Brighten(Component c) {
    return static_cast<Component>(std::min<std::int64_t>(std::int64_t{c} + 8, 255));
}

Component Darken(Component c) {
    return static_cast<Component>(std::max<std::int64_t>(std::int64_t{c} - 8, 0));
}

Component SnapToWebLevel(Component c) {
    // Each boundary lies halfway between two levels.
    if (c > 229) return 255;
    if (c > 178) return 204;
    if (c > 127) return 153;
    if (c > 76) return 102;
    if (c > 25) return 51;
    return 0;
}
