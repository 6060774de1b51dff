#pragma once

#include <QColor>

#include "colour/Color.h"

// The colour that paints `color`: an RGB value directly, a system colour from
// the application's palette, and an index the system does not know as black.
QColor ToQColor(TColor color);
TColor FromQColor(const QColor& color);
