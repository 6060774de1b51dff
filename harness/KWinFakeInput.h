#pragma once

#include <memory>
#include <string>

struct wl_display;
struct wl_registry;
struct org_kde_kwin_fake_input;

// The pointer of a headless KWin, moved through its fake-input protocol (KWin
// offers it to any client when run with KWIN_WAYLAND_NO_PERMISSION_CHECKS=1).
class KWinFakeInput final {
public:
    // The compositor of WAYLAND_DISPLAY. Throws std::runtime_error when it
    // cannot be reached or offers no fake input.
    KWinFakeInput();
    ~KWinFakeInput();
    KWinFakeInput(const KWinFakeInput&) = delete;
    KWinFakeInput& operator=(const KWinFakeInput&) = delete;

    // A point on the desktop; returns once KWin has handled it.
    void MovePointer(double x, double y);

private:
    struct Disconnect {
        void operator()(wl_display* display) const;
    };
    struct DestroyRegistry {
        void operator()(wl_registry* registry) const;
    };
    struct DestroyInput {
        void operator()(org_kde_kwin_fake_input* input) const;
    };
    std::unique_ptr<wl_display, Disconnect> display_;
    std::unique_ptr<wl_registry, DestroyRegistry> registry_;
    // What the registry's listener binds: it lives as long as the registry,
    // whose later globals (an output turned on) arrive in any roundtrip.
    org_kde_kwin_fake_input* offered_ = nullptr;
    std::unique_ptr<org_kde_kwin_fake_input, DestroyInput> input_;
};
