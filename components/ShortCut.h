#pragma once

#include <cstdint>

#include "components/TObject.h"

// A menu shortcut as a 16-bit code: the virtual-key code in the low byte,
// 0x2000 for Shift, 0x4000 for Ctrl, 0x8000 for Alt.
using TShortCut = std::uint16_t;
constexpr TShortCut scNone = 0;
constexpr TShortCut scShift = 0x2000;
constexpr TShortCut scCtrl = 0x4000;
constexpr TShortCut scAlt = 0x8000;

constexpr Word VK_TAB = 0x09;
constexpr Word VK_F1 = 0x70;
constexpr Word VK_OEM_4 = 0xDB;  // the "[" key
constexpr Word VK_OEM_6 = 0xDD;  // the "]" key
