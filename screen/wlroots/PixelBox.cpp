#include "screen/wlroots/PixelBox.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// wl_shm's formats with 32 bits a pixel: XRGB8888 and ARGB8888 have their own
// codes (1 and 0); the others are DRM fourcc codes.
constexpr std::uint32_t kArgb8888 = 0, kXrgb8888 = 1;
constexpr std::uint32_t Fourcc(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
           static_cast<std::uint32_t>(c) << 16 | static_cast<std::uint32_t>(d) << 24;
}
constexpr std::uint32_t kXbgr8888 = Fourcc('X', 'B', '2', '4');
constexpr std::uint32_t kAbgr8888 = Fourcc('A', 'B', '2', '4');

bool Turned(OutputTransform transform) {
    return (transform & 1) != 0;
}

// wlroots' table of the transforms of a box inside a space of `space`'s size
// (wlr_box_transform).
Box Transformed(const Box& b, OutputTransform transform, Size space) {
    const int w = space.width, h = space.height;
    Box out{0, 0, b.width, b.height};
    if (Turned(transform)) {
        std::swap(out.width, out.height);
    }
    switch (transform & 7) {
        case 0:
            out.x = b.x;
            out.y = b.y;
            break;
        case 1:
            out.x = h - b.y - b.height;
            out.y = b.x;
            break;
        case 2:
            out.x = w - b.x - b.width;
            out.y = h - b.y - b.height;
            break;
        case 3:
            out.x = b.y;
            out.y = w - b.x - b.width;
            break;
        case 4:
            out.x = w - b.x - b.width;
            out.y = b.y;
            break;
        case 5:
            out.x = b.y;
            out.y = b.x;
            break;
        case 6:
            out.x = b.x;
            out.y = h - b.y - b.height;
            break;
        default:
            out.x = h - b.y - b.height;
            out.y = w - b.x - b.width;
            break;
    }
    return out;
}

// The turns by 90° and 270° undo each other; every other transform undoes itself.
OutputTransform Inverse(OutputTransform transform) {
    return (transform & 4) == 0 && Turned(transform) ? transform ^ 2 : transform;
}

// A logical length as wlroots scales a screencopy box: in float, truncated.
int Scaled(int logical, double scale) {
    return static_cast<int>(static_cast<float>(logical) * static_cast<float>(scale));
}

// The first logical pixel of a run of `side` whose copy holds device pixel
// `device`, inside an extent of `extent` logical pixels; nothing when none does.
std::optional<int> Place(int device, int extent, int side, double scale) {
    const int near = static_cast<int>(std::floor(device / scale));
    for (int start = std::min(near, extent - side); start >= 0 && start >= near - side; --start) {
        const int first = Scaled(start, scale);
        if (first <= device && device < first + Scaled(side, scale)) {
            return start;
        }
    }
    return std::nullopt;
}

// The shortest run (at least `least` long) whose copy holds `device`, and where it starts.
std::optional<std::pair<int, int>> Run(int device, int extent, int least, double scale) {
    for (int side = least; side <= extent && side <= least + 4; ++side) {
        if (const auto start = Place(device, extent, side, scale)) {
            return std::make_pair(*start, side);
        }
    }
    return std::nullopt;
}

}  // namespace

Size OutputShape::Shown() const {
    return Turned(transform) ? Size{mode.height, mode.width} : mode;
}

double OutputShape::Scale() const {
    if (!Known()) {
        return 0;
    }
    return static_cast<double>(Shown().width) / logical.width;
}

bool OutputShape::Known() const {
    return mode.width > 0 && mode.height > 0 && logical.width > 0 && logical.height > 0;
}

// wlroots turns a box of the shown output into its buffer's orientation by
// the inverse of the output's transform.
Box Unrotated(const Box& box, OutputTransform transform, Size space) {
    return Transformed(box, Inverse(transform), space);
}

Box Rotated(const Box& box, OutputTransform transform, Size space) {
    return Transformed(box, transform, space);
}

std::optional<BoxCopy> CopyFor(const OutputShape& output, Point pointer) {
    if (!output.Known()) {
        return std::nullopt;
    }
    const Size shown = output.Shown();
    if (pointer.x < 0 || pointer.y < 0 || pointer.x >= shown.width || pointer.y >= shown.height) {
        return std::nullopt;
    }
    const double scale = output.Scale();
    const Box pixel = Unrotated({pointer.x, pointer.y, 1, 1}, output.transform, shown);
    // The box is chosen in the buffer's own orientation, where the truncation
    // happens, and kept inside the output (wlroots fails a box that is not).
    // At a whole scale one logical pixel; at a fractional one truncating
    // start × scale leaves some device pixels out of every 1×1 box, so the
    // box has floor(scale) + 2 device pixels or more, the more near the far
    // edge, where a box cannot start just anywhere.
    const bool whole = std::floor(scale) == scale;
    int least = 1;
    while (!whole && Scaled(least, scale) < static_cast<int>(scale) + 2) {
        ++least;
    }
    const Size logical = Turned(output.transform)
                             ? Size{output.logical.height, output.logical.width}
                             : output.logical;
    const auto across = Run(pixel.x, logical.width, least, scale);
    const auto down = Run(pixel.y, logical.height, least, scale);
    if (!across || !down) {
        return std::nullopt;
    }
    const Box unrotated{across->first, down->first, across->second, down->second};
    BoxCopy copy;
    copy.request = Rotated(unrotated, output.transform, logical);
    copy.origin = {Scaled(unrotated.x, scale), Scaled(unrotated.y, scale)};
    copy.pixel = {pixel.x, pixel.y};
    return copy;
}

TColor PixelOfCopy(const std::uint8_t* pixels, std::uint32_t format, Size size, int stride,
                   bool yInverted, Point at) {
    if (pixels == nullptr || at.x < 0 || at.y < 0 || at.x >= size.width || at.y >= size.height ||
        stride < size.width * 4) {
        return CLR_INVALID;
    }
    const int row = yInverted ? size.height - 1 - at.y : at.y;
    const std::uint8_t* p = pixels + static_cast<std::size_t>(row) * stride + at.x * 4;
    // Little-endian words: XRGB8888 is stored B, G, R, X.
    switch (format) {
        case kArgb8888:
        case kXrgb8888:
            return PackColor(p[2], p[1], p[0]);
        case kAbgr8888:
        case kXbgr8888:
            return PackColor(p[0], p[1], p[2]);
        default:
            return CLR_INVALID;
    }
}
