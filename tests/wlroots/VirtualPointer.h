#pragma once

#include <string>

struct wl_display;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

// A pointer device of the test's own on the compositor's seat
// (zwlr_virtual_pointer_v1): it gives a headless seat its pointer, and moves
// it to exact, fractional points of the layout.
class VirtualPointer {
public:
    VirtualPointer();  // on $WAYLAND_DISPLAY; check Ready()
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool Ready() const { return pointer_ != nullptr; }
    // To (x, y) in logical pixels of a layout `width`×`height` logical pixels.
    void MoveTo(double x, double y, int width, int height);

private:
    wl_display* display_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    unsigned time_ = 1;
};
