#pragma once

#include <memory>

class ScreenBackend;

// The program on Windows: the application object, the one window and the
// message loop until it closes, reading the screen through `screen`.
// Returns the entry's result, 0.
int RunProgram(std::unique_ptr<ScreenBackend> screen);
