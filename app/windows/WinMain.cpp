#include <memory>

#include "app/windows/Program.h"
#include "screen/windows/GdiScreen.h"

#include <windows.h>

// The Windows entry: no arguments and no command line are read.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return RunProgram(std::make_unique<GdiScreen>());
}
