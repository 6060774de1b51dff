#include "VirtualPointer.h"

#include <wayland-client.h>

#include <cmath>
#include <string>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace {

// 4096ths of a logical pixel, rounded up and then some: a point 0.99 of a
// pixel into a device pixel stays inside it at scales up to 2, and one on a
// pixel's edge or middle lands just past it, not one rounding error of the
// compositor's arithmetic short of it.
constexpr int kSteps = 4096;
constexpr double kUp = 0.01;  // of a step

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* self = static_cast<std::pair<wl_seat**, zwlr_virtual_pointer_manager_v1**>*>(data);
    const std::string which = interface;
    if (which == wl_seat_interface.name && *self->first == nullptr) {
        *self->first =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (which == zwlr_virtual_pointer_manager_v1_interface.name) {
        *self->second = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

}  // namespace

VirtualPointer::VirtualPointer() : display_(wl_display_connect(nullptr)) {
    if (display_ == nullptr) {
        return;
    }
    static const wl_registry_listener listener = {OnGlobal, OnGlobalRemove};
    std::pair<wl_seat**, zwlr_virtual_pointer_manager_v1**> found{&seat_, &manager_};
    wl_registry* registry = wl_display_get_registry(display_);
    wl_registry_add_listener(registry, &listener, &found);
    wl_display_roundtrip(display_);
    wl_registry_destroy(registry);
    if (seat_ != nullptr && manager_ != nullptr) {
        pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
        wl_display_roundtrip(display_);
    }
}

VirtualPointer::~VirtualPointer() {
    if (pointer_ != nullptr) {
        zwlr_virtual_pointer_v1_destroy(pointer_);
    }
    if (manager_ != nullptr) {
        zwlr_virtual_pointer_manager_v1_destroy(manager_);
    }
    if (seat_ != nullptr) {
        wl_seat_destroy(seat_);
    }
    if (display_ != nullptr) {
        wl_display_roundtrip(display_);
        wl_display_disconnect(display_);
    }
}

void VirtualPointer::MoveTo(double x, double y, int width, int height) {
    if (pointer_ == nullptr) {
        return;
    }
    zwlr_virtual_pointer_v1_motion_absolute(
        pointer_, time_++, static_cast<uint32_t>(std::ceil(x * kSteps + kUp)),
        static_cast<uint32_t>(std::ceil(y * kSteps + kUp)), static_cast<uint32_t>(width * kSteps),
        static_cast<uint32_t>(height * kSteps));
    zwlr_virtual_pointer_v1_frame(pointer_);
    wl_display_roundtrip(display_);
}
