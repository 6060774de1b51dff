#include <windows.h>

// The Windows entry. The window comes with the Win32 component library; until
// then the program only says what it is.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    MessageBoxW(nullptr, L"Kulvet 0.01", L"Kulvet", MB_OK);
    return 0;
}
