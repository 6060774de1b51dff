#pragma once

#include <cstdint>

// Synthesises a key event as if typed, with the modifier keys really held now.
// Only key-downs are delivered; they go to the focused control of the active
// form. `scanCode` and `extraInfo` are accepted for the call's shape only.
constexpr std::uint32_t KEYEVENTF_KEYUP = 0x0002;
void keybd_event(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags,
                 std::uintptr_t extraInfo);
