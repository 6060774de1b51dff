#include "components/KeyboardInput.h"

#include "components/win32/Win32.h"

void keybd_event(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags,
                 std::uintptr_t extraInfo) {
    // The system's own, into the input queue as if typed.
    ::keybd_event(static_cast<BYTE>(virtualKey), static_cast<BYTE>(scanCode),
                  static_cast<DWORD>(flags), static_cast<ULONG_PTR>(extraInfo));
}
