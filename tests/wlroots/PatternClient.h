#pragma once

#include <cstdint>

#include "colour/Color.h"

// The colour the pattern client paints at device pixel (x, y) of its output,
// in the output's shown orientation: every pixel of a 4096×4096 area its own
// colour, so that a pixel read one column or row off is told apart. `tint`
// (0 to 3) changes every pixel, for a repaint.
TColor PatternColour(int x, int y, int tint);

// The pattern client: a full-screen xdg-shell window on the output named
// `output` (empty: the compositor's choice), its buffer in device pixels at
// `scale` through wp_viewporter. Once its first picture is shown it writes
// "shown" to standard output; a line "tint N" on standard input repaints it;
// `repaintHz` above 0 commits the whole window again that often (at most one
// a frame), after "cycle 1" all in one colour of its own each time (every
// pixel changes every frame; "cycle 0" stops, the next "tint N" paints the
// pattern again); "frames" writes "frames N", the frame callbacks it has had
// so far.
// Returns the exit status for main.
int RunPatternClient(const char* output, double scale, int repaintHz);
