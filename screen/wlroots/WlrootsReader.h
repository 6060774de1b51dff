#pragma once

#include <memory>

class ScreenBackend;

// The wlroots reader, where this build has one (wayland-protocols with
// ext-image-copy-capture); elsewhere the first answers false and the second
// nothing.
// Whether the Wayland compositor of this session offers what the reader
// needs: ext-image-copy-capture with output sources, wlr-screencopy and a seat.
bool WlrootsCaptureOffered();
std::unique_ptr<ScreenBackend> MakeWlrootsScreen();
