#pragma once

#include <QColor>

#include "colour/Color.h"

// Colours whose top bit is set name a system colour by the index in their low byte.
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindowFrame = clSystemColor | 6;

// The colour that paints `color`: an RGB value directly, a system colour from
// the application's palette, and an index the system does not know as black.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
