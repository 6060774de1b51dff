#pragma once

#include <cstdint>

// A colour as the window system stores it: 0x00BBGGRR, red in the lowest byte.
// Colours from outside (a screen pixel, the colour dialog) are kept as received,
// so the top byte is not always 0.
using TColor = std::uint32_t;

// One colour component: 0 to 255 inside a colour, any 32-bit value when read from text.
using Component = std::int32_t;

constexpr TColor clBlack = 0x00000000;
constexpr TColor clSilver = 0x00C0C0C0;
constexpr TColor clWhite = 0x00FFFFFF;

// What a failed screen read gives.
constexpr TColor CLR_INVALID = 0xFFFFFFFF;

// Packs the low 8 bits of each component: 300 packs as 44, 256 as 0, -5 as 251.
TColor PackColor(Component red, Component green, Component blue);

constexpr Component RedOf(TColor color) { return static_cast<Component>(color & 0xFF); }
constexpr Component GreenOf(TColor color) { return static_cast<Component>((color >> 8) & 0xFF); }
constexpr Component BlueOf(TColor color) { return static_cast<Component>((color >> 16) & 0xFF); }
