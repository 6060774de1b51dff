/*
 * Runs a small Wayland client on a thread of its own, from connecting to disconnecting. Run binds
 * the globals, waits for the compositor to give a full-screen size, fills the buffers and makes
 * the first commit; from then on each frame callback counts one frame and commits the next buffer,
 * so the compositor sets the pace. The owner's thread shares only atomics with it: stop_ goes in,
 * while frames_, failed_ and the size come out.
 */
#include "FrameClient.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "xdg-shell-client-protocol.h"

namespace {

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto& g = *static_cast<Globals*>(data);
    // Version 4 is needed because Painter::Commit calls wl_surface_damage_buffer, which came with
    // that version of the surface.
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        g.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        g.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, xdg_wm_base_interface.name) == 0) {
        g.wmBase =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
    }
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// A compositor may take a client that leaves pings unanswered for a hung one.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) {
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

struct Window {
    int width = 0, height = 0;  // the size the compositor asked for; 0: ours to choose
    bool configured = false;
    std::uint32_t serial = 0;
};

// This event closes a configure sequence, so the size from OnToplevelConfigure is already in the
// Window. Run acknowledges the serial and clears the flag.
void OnSurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) {
    auto& w = *static_cast<Window*>(data);
    w.configured = true;
    w.serial = serial;
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array*) {
    auto& w = *static_cast<Window*>(data);
    // A size of 0 leaves the choice to the client; the last real size is kept then.
    if (width > 0 && height > 0) {
        w.width = width;
        w.height = height;
    }
}
void OnToplevelClose(void*, xdg_toplevel*) {}
// With xdg_wm_base bound at version 1 this event and the next are not sent; they only fill the
// listener's slots.
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnToplevelBounds, OnToplevelCapabilities};

// Two buffers of one colour, committed in turn.
struct Buffers {
    wl_buffer* buffer[2] = {nullptr, nullptr};
    void* memory = nullptr;
    std::size_t size = 0;

    bool Make(wl_shm* shm, int width, int height, std::uint32_t xrgb) {
        // The cast makes the whole product a size_t. At 3840 x 2160 one buffer takes 33177600
        // bytes, which is also the offset of the second, and both take 66355200.
        const std::size_t one = static_cast<std::size_t>(width) * height * 4;
        size = one * 2;
        const int fd = memfd_create("frame-client", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            if (fd >= 0) {
                close(fd);
            }
            return false;
        }
        memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (memory == MAP_FAILED) {
            // MAP_FAILED is not null, so without this the destructor would try to unmap it.
            memory = nullptr;
            close(fd);
            return false;
        }
        auto* pixels = static_cast<std::uint32_t*>(memory);
        for (std::size_t i = 0; i < size / 4; ++i) {
            pixels[i] = xrgb;
        }
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
        for (int i = 0; i < 2; ++i) {
            buffer[i] = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(one * i), width,
                                                  height, width * 4, WL_SHM_FORMAT_XRGB8888);
        }
        // The buffers keep the pool's memory alive in the compositor, and the mapping here
        // outlives its descriptor, so both can go now.
        wl_shm_pool_destroy(pool);
        close(fd);
        return true;
    }
    ~Buffers() {
        for (wl_buffer* b : buffer) {
            if (b != nullptr) {
                wl_buffer_destroy(b);
            }
        }
        if (memory != nullptr) {
            munmap(memory, size);
        }
    }
};

struct Painter {
    wl_surface* surface = nullptr;
    Buffers* buffers = nullptr;
    int width = 0, height = 0;
    int next = 0;
    std::atomic<long>* frames = nullptr;
    bool stopped = false;  // the window is going: a frame still to come commits nothing

    void Commit();
};

void OnFrameDone(void* data, wl_callback* callback, std::uint32_t) {
    auto& p = *static_cast<Painter*>(data);
    // A frame callback fires once, so each one is destroyed here and Commit asks for another.
    wl_callback_destroy(callback);
    if (p.stopped) {
        return;
    }
    ++*p.frames;
    p.Commit();
}
const wl_callback_listener kFrameListener = {OnFrameDone};

void Painter::Commit() {
    wl_surface_attach(surface, buffers->buffer[next], 0, 0);
    next = 1 - next;
    wl_surface_damage_buffer(surface, 0, 0, width, height);
    // The frame request belongs to the surface's pending state, so it has to come before the
    // commit it is meant for.
    wl_callback_add_listener(wl_surface_frame(surface), &kFrameListener, this);
    wl_surface_commit(surface);
}

}  // namespace

// The thread starts inside the constructor; thread_ is the last member, so the atomics Run uses
// are already initialised.
FrameClient::FrameClient(std::uint32_t xrgb) : xrgb_(xrgb), thread_([this] { Run(); }) {}

FrameClient::~FrameClient() {
    stop_ = true;
    thread_.join();
}

bool FrameClient::WaitShown(std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Ends early once Run has failed, instead of waiting out the timeout.
    while (frames_ == 0 && !failed_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return frames_ > 0;
}

void FrameClient::Run() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        failed_ = true;
        return;
    }
    Globals g;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &g);
    // The registry announces its globals before this round trip ends, so g is filled when it
    // returns.
    wl_display_roundtrip(display);
    Window window;
    auto buffers = std::make_unique<Buffers>();
    Painter painter;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    if (g.compositor != nullptr && g.shm != nullptr && g.wmBase != nullptr) {
        xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, nullptr);
        surface = wl_compositor_create_surface(g.compositor);
        xdgSurface = xdg_wm_base_get_xdg_surface(g.wmBase, surface);
        xdg_surface_add_listener(xdgSurface, &kSurfaceListener, &window);
        toplevel = xdg_surface_get_toplevel(xdgSurface);
        xdg_toplevel_add_listener(toplevel, &kToplevelListener, &window);
        xdg_toplevel_set_title(toplevel, "frame client");
        xdg_toplevel_set_fullscreen(toplevel, nullptr);
        // xdg-shell wants a first commit without a buffer; the compositor answers it with the
        // configure awaited below.
        wl_surface_commit(surface);
        while (!window.configured && wl_display_dispatch(display) >= 0) {
        }
        // The configure must be acknowledged before a buffer is committed to the surface.
        xdg_surface_ack_configure(xdgSurface, window.serial);
    }
    // Cleared here so that the main loop acknowledges only configures that arrive later.
    const bool configured = std::exchange(window.configured, false);
    if (configured && window.width > 0 &&
        buffers->Make(g.shm, window.width, window.height, xrgb_)) {
        width_ = window.width;
        height_ = window.height;
        // Commit hands the painter's address to the callback, so the painter has to stay in this
        // variable until the connection closes.
        painter = Painter{surface, buffers.get(), window.width, window.height, 0, &frames_};
        painter.Commit();
        wl_display_flush(display);
        // Later configures (focus, activation) keep the size of a full-screen window.
        while (!stop_) {
            // EAGAIN means the socket is full for now; the rest is sent on a later turn.
            if (wl_display_flush(display) < 0 && errno != EAGAIN) {
                break;
            }
            pollfd fd{wl_display_get_fd(display), POLLIN, 0};
            // The 50 ms limit brings the loop back to stop_ even when the compositor sends
            // nothing.
            if (poll(&fd, 1, 50) > 0 && wl_display_dispatch(display) < 0) {
                break;
            }
            wl_display_dispatch_pending(display);
            if (window.configured) {
                xdg_surface_ack_configure(xdgSurface, window.serial);
                window.configured = false;
            }
        }
    } else {
        failed_ = true;
    }
    // A callback still pending can arrive in the last round trip, when the buffers are gone; the
    // flag keeps it from committing.
    painter.stopped = true;
    buffers.reset();
    if (toplevel != nullptr) {
        // The protocol wants the role objects destroyed before the surface under them. All three
        // are created together, so one check covers them.
        xdg_toplevel_destroy(toplevel);
        xdg_surface_destroy(xdgSurface);
        wl_surface_destroy(surface);
    }
    for (wl_proxy* global :
         {reinterpret_cast<wl_proxy*>(g.compositor), reinterpret_cast<wl_proxy*>(g.shm),
          reinterpret_cast<wl_proxy*>(g.wmBase)}) {
        if (global != nullptr) {
            // This frees only the client's side; the compositor drops its own when the connection
            // closes.
            wl_proxy_destroy(global);
        }
    }
    wl_registry_destroy(registry);
    // Waits until the compositor has handled the destroy requests before the connection goes.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
}
