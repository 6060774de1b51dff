/*
 * Opens a separate Wayland connection to the compositor and moves its pointer with fake-input
 * requests. Construction does the setup in a fixed order: connect, listen to the registry, wait
 * one roundtrip for the globals, take the object the listener bound, then authenticate. Each move
 * is followed by its own roundtrip, so a lost connection throws from the call that met it.
 */
#include "KWinFakeInput.h"

#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "fake-input-client-protocol.h"

namespace {

// pointer_motion_absolute came with version 3.
constexpr std::uint32_t kVersion = 3;

// Here data is the address of offered_. The null check lets just the first match bind, and a
// compositor offering version 2 or lower is passed over, leaving the pointer null.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
    auto** input = static_cast<org_kde_kwin_fake_input**>(data);
    if (*input == nullptr && std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 &&
        version >= kVersion) {
        *input = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kVersion));
    }
}

// libwayland calls through the table and aborts on a null entry, so the unused event still needs a
// function.
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

void KWinFakeInput::Disconnect::operator()(wl_display* display) const {
    wl_display_disconnect(display);
}
void KWinFakeInput::DestroyRegistry::operator()(wl_registry* registry) const {
    wl_registry_destroy(registry);
}
void KWinFakeInput::DestroyInput::operator()(org_kde_kwin_fake_input* input) const {
    org_kde_kwin_fake_input_destroy(input);
}

// If this throws, the destructor does not run; members are destroyed in reverse order of
// declaration, so the display still goes last.
KWinFakeInput::KWinFakeInput() : display_(wl_display_connect(nullptr)) {
    if (!display_) {
        throw std::runtime_error("KWinFakeInput: cannot connect to the Wayland display");
    }
    registry_.reset(wl_display_get_registry(display_.get()));
    wl_registry_add_listener(registry_.get(), &kRegistryListener, &offered_);
    wl_display_roundtrip(display_.get());
    // Ownership passes to input_ here; offered_ stays set, which keeps later globals from binding
    // a second object.
    input_.reset(offered_);
    if (!input_) {
        throw std::runtime_error("KWinFakeInput: the compositor offers no fake input");
    }
    org_kde_kwin_fake_input_authenticate(input_.get(), "Kulvet tests", "moves the pointer");
    if (wl_display_roundtrip(display_.get()) < 0) {
        throw std::runtime_error("KWinFakeInput: the compositor closed the connection");
    }
}

KWinFakeInput::~KWinFakeInput() {
    // Destroyed before the display they belong to.
    input_.reset();
    registry_.reset();
}

void KWinFakeInput::MovePointer(double x, double y) {
    // The protocol carries 24.8 fixed point: 10.5 is sent as 2688.
    org_kde_kwin_fake_input_pointer_motion_absolute(input_.get(), wl_fixed_from_double(x),
                                                    wl_fixed_from_double(y));
    if (wl_display_roundtrip(display_.get()) < 0) {
        throw std::runtime_error("KWinFakeInput: the compositor closed the connection");
    }
}
