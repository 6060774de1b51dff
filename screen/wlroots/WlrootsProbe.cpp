/*
 * Asks the compositor once, over a short-lived connection, which globals it offers. The listener
 * fills an Offers on the caller's stack, and the answer is yes only when the roundtrip succeeded
 * and all five needed interfaces were announced.
 */
#include <wayland-client.h>

#include <cstring>

#include "screen/wlroots/WlrootsReader.h"
#include "screen/wlroots/WlrootsScreen.h"

namespace {

struct Offers {
    bool copyCapture = false, outputSources = false, screencopy = false, shm = false, seat = false;
};

void OnGlobal(void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
    auto* offers = static_cast<Offers*>(data);
    const auto is = [&](const char* name) { return std::strcmp(interface, name) == 0; };
    // Called once per global, so the flags are only ever added to.
    offers->copyCapture |= is("ext_image_copy_capture_manager_v1");
    offers->outputSources |= is("ext_output_image_capture_source_manager_v1");
    offers->screencopy |= is("zwlr_screencopy_manager_v1");
    offers->shm |= is("wl_shm");
    offers->seat |= is("wl_seat");
}

// Present because libwayland aborts on an event whose handler is null.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

}  // namespace

bool WlrootsCaptureOffered() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        return false;
    }
    Offers offers;
    static const wl_registry_listener listener = {&OnGlobal, &OnGlobalRemove};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &offers);
    // The compositor answers the sync after announcing its globals, so offers is complete once
    // this returns.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && offers.copyCapture && offers.outputSources && offers.screencopy &&
           offers.shm && offers.seat;
}

std::unique_ptr<ScreenBackend> MakeWlrootsScreen() {
    return std::make_unique<WlrootsScreen>();
}
