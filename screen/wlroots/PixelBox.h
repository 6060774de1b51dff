#pragma once

#include <cstdint>
#include <optional>

#include "colour/Color.h"

// Where the pixel under the pointer lies in a screencopy of a small box of an
// output, worked out from what the compositor tells: pure arithmetic, no
// Wayland objects.
//
// Three spaces meet here. The cursor session reports the pointer in device
// pixels of the output as it is shown (rotated, "transformed"). The output's
// buffer, and every copy of a part of it, is in device pixels unrotated. A
// screencopy box is asked for in the output's logical coordinates, rotated
// like the cursor positions; the compositor turns it back into the unrotated
// logical box and multiplies that by the scale, truncating.

struct Size {
    int width = 0;
    int height = 0;
};

struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point& other) const { return x == other.x && y == other.y; }
    bool operator!=(const Point& other) const { return !(*this == other); }
};

struct Box {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Box& other) const {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    bool operator!=(const Box& other) const { return !(*this == other); }
};

// wl_output.transform's values: 0 to 3 turn by 90° steps, 4 to 7 flip first.
using OutputTransform = std::uint32_t;

// An output as the reader knows it: its mode (unrotated device pixels), its
// transform, and its logical size (rotated) from xdg-output.
struct OutputShape {
    Size mode;
    OutputTransform transform = 0;
    Size logical;

    // The output as shown: the mode with width and height swapped at 90° and 270°.
    Size Shown() const;
    // Device pixels per logical pixel; 0 while a size is unknown.
    double Scale() const;
    bool Known() const;
};

// The box in `space` (the rotated space of that size) as the unrotated
// space sees it, for the output's transform.
Box Unrotated(const Box& box, OutputTransform transform, Size space);
// The inverse: an unrotated box as the rotated space shows it. `space` is the
// unrotated size.
Box Rotated(const Box& box, OutputTransform transform, Size space);

// One copy to ask for: the box (logical, rotated) and where in the copy's
// unrotated buffer the pointer's pixel is.
struct BoxCopy {
    Box request;   // for capture_output_region
    Point origin;  // the copy's top-left pixel in the output's unrotated buffer
    Point pixel;   // the pointer's pixel in the output's unrotated buffer
};

// The copy that holds the pixel under `pointer` (rotated device pixels, as the
// cursor session says it): a 1×1 logical box at whole scales; at fractional
// ones a larger box (2×2 at 1.5), because truncating x × scale leaves some
// columns out of every 1×1 box. Nothing when the pointer is outside the output
// or its shape is not known yet.
std::optional<BoxCopy> CopyFor(const OutputShape& output, Point pointer);

// The pixel of a copy whose buffer is `width`×`height` with rows `stride`
// bytes apart, read from `pixels` (wl_shm's format `format`); `yInverted`
// when the rows come bottom first. CLR_INVALID when `at` lies outside the
// copy or the format is not a 32-bit one it knows.
TColor PixelOfCopy(const std::uint8_t* pixels, std::uint32_t format, Size size, int stride,
                   bool yInverted, Point at);
