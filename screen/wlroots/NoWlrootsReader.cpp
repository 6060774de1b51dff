#include "screen/ScreenBackend.h"
#include "screen/wlroots/WlrootsReader.h"

// A build whose wayland-protocols lacks ext-image-copy-capture has no wlroots reader.
bool WlrootsCaptureOffered() {
    return false;
}
std::unique_ptr<ScreenBackend> MakeWlrootsScreen() {
    return nullptr;
}
