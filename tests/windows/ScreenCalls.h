#pragma once

#include <memory>

#include "colour/Color.h"

class ScreenBackend;

// The screen functions of screen/Screen.h for files that include windows.h,
// whose HWND and GetDC would clash with that header's.
void InstallScreenBackend(std::unique_ptr<ScreenBackend> backend);
// GetDC(nullptr), GetPixel, ReleaseDC, as the sampler reads.
TColor ReadScreenPixel(int x, int y);
bool ReadScreenPointer(int& x, int& y);
bool TakeScreenPass();
int OpenScreenHandles();
