#pragma once

#include "colour/Color.h"

// Colours whose top bit is set name a system colour by the index in their low
// byte; each platform paints them in its own colours, and an index it does not
// know as black.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowFrame = clSystemColor | 6;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
