#pragma once

#include "colour/Color.h"

// One step brighter: +8, at most 255 (no lower bound).
Component Brighten(Component c);

// One step darker: -8, at least 0 (no upper bound).
Component Darken(Component c);

// The nearest of the six web-palette levels 0, 51, 102, 153, 204, 255.
Component SnapToWebLevel(Component c);
