#pragma once

#include "colour/Color.h"

// The colour over which the faulty screen of the error-box test fails.
constexpr TColor kFaultColor = 0x00563412;
