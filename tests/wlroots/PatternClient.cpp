/*
 * Shows a pattern in a full-screen Wayland window and repaints it on commands from standard input.
 * One Client holds the state and is handed to the listeners, so callbacks and loop share it on a
 * single thread. RunPatternClient binds the globals, builds the surface and commits it empty; the
 * compositor's configure then leads to Paint, which fills a shared-memory buffer and asks for a
 * frame callback, and that callback reports "shown". From then on the loop waits for Wayland
 * events, input lines and, if asked, the next repaint time.
 */
#include "PatternClient.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "viewporter-client-protocol.h"
#include "xdg-shell-client-protocol.h"

// Red and green take the low eight bits of x and y; blue packs the next three bits of each and the
// tint. For (300, 520) with tint 1, red is 44, green 8 and blue 1 + 16 + 64 = 81.
TColor PatternColour(int x, int y, int tint) {
    const int blue = ((x >> 8) & 7) | ((y >> 8) & 7) << 3 | (tint & 3) << 6;
    return PackColor(x & 0xFF, y & 0xFF, blue);
}

namespace {

// The width and height are logical, bufferWidth and bufferHeight device pixels; buffer, memory and
// length belong to one allocation that Paint replaces as a whole. Listeners keep a pointer to this
// struct, so it must stay in place while events are dispatched.
struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wp_viewporter* viewporter = nullptr;
    wl_output* output = nullptr;
    std::string wantedOutput;
    wl_surface* surface = nullptr;
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wp_viewport* viewport = nullptr;
    double scale = 1;
    int width = 0, height = 0;  // logical, from the configure
    bool configured = false;
    bool shown = false;
    bool closed = false;
    int tint = 0;
    bool cycle = false;  // each repaint in a colour of its own
    long cycled = 0;
    long frames = 0;  // frame callbacks had
    bool framePending = false;
    bool placeholder = false;  // painted before the compositor gave a size
    wl_buffer* buffer = nullptr;
    void* memory = nullptr;
    std::size_t length = 0;
    int bufferWidth = 0, bufferHeight = 0;
};

void OnOutputName(void* data, wl_output* output, const char* name) {
    auto* c = static_cast<Client*>(data);
    if (c->wantedOutput == name) {
        c->output = output;
    }
}
// libwayland aborts on an event whose listener entry is null, so events of no interest get empty
// functions.
void OnGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*,
                const char*, int32_t) {}
void OnMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OnDone(void*, wl_output*) {}
void OnScale(void*, wl_output*, int32_t) {}
void OnDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OnGeometry, OnMode,       OnDone,
                                            OnScale,    OnOutputName, OnDescription};

void OnPing(void*, xdg_wm_base* shell, uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShellListener = {OnPing};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
              uint32_t version) {
    auto* c = static_cast<Client*>(data);
    const std::string which = interface;
    if (which == wl_compositor_interface.name) {
        c->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (which == wl_shm_interface.name) {
        c->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == xdg_wm_base_interface.name) {
        c->shell =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(c->shell, &kShellListener, c);
    } else if (which == wp_viewporter_interface.name) {
        c->viewporter = static_cast<wp_viewporter*>(
            wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (which == wl_output_interface.name && version >= 4 && !c->wantedOutput.empty()) {
        // Outputs are bound only when one is wanted by name, and at version 4, the first whose
        // wl_output sends its name.
        auto* output =
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 4));
        wl_output_add_listener(output, &kOutputListener, c);
    }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void Paint(Client& c);

// A frame callback fires once, so each commit that wants one asks anew. Clearing framePending lets
// the loop commit again; a frame that ends while the placeholder is up is counted but not
// announced.
void OnFrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* c = static_cast<Client*>(data);
    wl_callback_destroy(callback);
    c->framePending = false;
    ++c->frames;
    if (!c->shown && !c->placeholder) {
        c->shown = true;
        std::printf("shown\n");
        // Standard output into a pipe is block-buffered, so without the flush a waiting reader
        // would not see the line.
        std::fflush(stdout);
    }
}
const wl_callback_listener kFrameListener = {OnFrameDone};

// Draws and commits one picture, keeping the buffer while its size in device pixels stays the
// same. The size is rounded, not truncated: 853 logical pixels at scale 1.5 are 1279.5, giving
// 1280.
void Paint(Client& c) {
    const int w = static_cast<int>(std::lround(c.width * c.scale));
    const int h = static_cast<int>(std::lround(c.height * c.scale));
    if (w != c.bufferWidth || h != c.bufferHeight) {
        if (c.buffer != nullptr) {
            wl_buffer_destroy(c.buffer);
            munmap(c.memory, c.length);
        }
        c.bufferWidth = w, c.bufferHeight = h;
        c.length = static_cast<std::size_t>(w) * h * 4;
        const int fd = memfd_create("pattern", MFD_CLOEXEC);
        // A new memfd is empty, and writing to a mapping beyond the file's end raises SIGBUS, so
        // it gets its length first.
        if (ftruncate(fd, static_cast<off_t>(c.length)) != 0) {
            std::perror("ftruncate");
        }
        c.memory = mmap(nullptr, c.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        wl_shm_pool* pool = wl_shm_create_pool(c.shm, fd, static_cast<int32_t>(c.length));
        c.buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
        // The buffer keeps the pool's storage alive and the mapping outlasts the descriptor, so
        // pool and descriptor can go at once.
        wl_shm_pool_destroy(pool);
        close(fd);
    }
    auto* pixels = static_cast<uint32_t*>(c.memory);
    if (c.cycle) {
        // One colour of its own each frame, the whole window.
        ++c.cycled;
        // The counter's low 16 bits fill green and blue, so successive frames differ: paint 258
        // gives 0x00550102.
        std::fill(pixels, pixels + static_cast<std::size_t>(w) * h,
                  0x00550000u | static_cast<uint32_t>(c.cycled & 0xFFFF));
    }
    for (int y = 0; y < h && !c.cycle; ++y) {
        for (int x = 0; x < w; ++x) {
            const TColor colour = PatternColour(x, y, c.tint);
            // XRGB8888 wants red in bits 16 to 23 and blue lowest: red 44, green 8, blue 81 become
            // 0x002C0851.
            pixels[y * w + x] = static_cast<uint32_t>(RedOf(colour)) << 16 |
                                static_cast<uint32_t>(GreenOf(colour)) << 8 |
                                static_cast<uint32_t>(BlueOf(colour));
        }
    }
    // The viewport maps the device-pixel buffer onto the logical size, which also allows
    // fractional scales: 1920 buffer columns cover 1280 logical ones at 1.5.
    wp_viewport_set_destination(c.viewport, c.width, c.height);
    wl_surface_attach(c.surface, c.buffer, 0, 0);
    wl_surface_damage_buffer(c.surface, 0, 0, w, h);
    wl_callback* frame = wl_surface_frame(c.surface);
    // The callback, like the attach and the damage, takes effect with the commit below, so it is
    // requested before it.
    wl_callback_add_listener(frame, &kFrameListener, &c);
    c.framePending = true;
    wl_surface_commit(c.surface);
}

// Closes a configure sequence, whose size OnToplevelConfigure has already stored. The
// acknowledgement must go out before the commit in Paint that answers it.
void OnSurfaceConfigure(void* data, xdg_surface* surface, uint32_t serial) {
    auto* c = static_cast<Client*>(data);
    xdg_surface_ack_configure(surface, serial);
    // sway's first configure has no size; full screen comes once the window maps.
    c->placeholder = c->width <= 0 || c->height <= 0;
    if (c->placeholder) {
        c->width = c->height = 64;
    }
    // Stays false for the placeholder, which holds back "tint" lines and timed repaints until
    // there is a real size.
    c->configured = !c->placeholder;
    Paint(*c);
}
const xdg_surface_listener kSurfaceListener = {OnSurfaceConfigure};

void OnToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    auto* c = static_cast<Client*>(data);
    c->width = width, c->height = height;
}
void OnClose(void* data, xdg_toplevel*) {
    static_cast<Client*>(data)->closed = true;
}
void OnBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void OnCapabilities(void*, xdg_toplevel*, wl_array*) {}
// The shell is bound at version 1, which sends neither bounds nor capabilities; their entries just
// fill the struct.
const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnClose, OnBounds,
                                                 OnCapabilities};

}  // namespace

// Returns 2 when the display, a needed global or the named output is missing, and 0 once the
// window is closed, the compositor ends or standard input does.
int RunPatternClient(const char* output, double scale, int repaintHz) {
    Client c;
    c.scale = scale;
    c.wantedOutput = output != nullptr ? output : "";
    c.display = wl_display_connect(nullptr);
    if (c.display == nullptr) {
        std::fprintf(stderr, "pattern: no Wayland display\n");
        return 2;
    }
    wl_registry* registry = wl_display_get_registry(c.display);
    wl_registry_add_listener(registry, &kRegistryListener, &c);
    // The first roundtrip brings the globals, which OnGlobal binds; the second brings the events
    // of those new objects, among them the output names.
    wl_display_roundtrip(c.display);
    wl_display_roundtrip(c.display);
    if (c.compositor == nullptr || c.shm == nullptr || c.shell == nullptr ||
        c.viewporter == nullptr || (!c.wantedOutput.empty() && c.output == nullptr)) {
        std::fprintf(stderr, "pattern: the compositor lacks what the pattern needs\n");
        return 2;
    }
    c.surface = wl_compositor_create_surface(c.compositor);
    c.viewport = wp_viewporter_get_viewport(c.viewporter, c.surface);
    c.xdgSurface = xdg_wm_base_get_xdg_surface(c.shell, c.surface);
    xdg_surface_add_listener(c.xdgSurface, &kSurfaceListener, &c);
    c.toplevel = xdg_surface_get_toplevel(c.xdgSurface);
    xdg_toplevel_add_listener(c.toplevel, &kToplevelListener, &c);
    xdg_toplevel_set_title(c.toplevel, "pattern");
    xdg_toplevel_set_fullscreen(c.toplevel, c.output);
    // xdg-shell requires a first commit without a buffer; only after the configure it prompts may
    // Paint attach one.
    wl_surface_commit(c.surface);

    using Clock = std::chrono::steady_clock;
    auto nextRepaint = Clock::now();
    std::string input;
    while (!c.closed) {
        // Requests wait in the client's own buffer, so without this poll could sleep on a commit
        // the compositor never received.
        wl_display_flush(c.display);
        pollfd fds[2] = {{wl_display_get_fd(c.display), POLLIN, 0}, {0, POLLIN, 0}};
        int timeout = -1;
        if (repaintHz > 0 && c.configured) {
            const auto wait =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextRepaint - Clock::now());
            // Clamped at 0 because a negative timeout would make poll wait without limit just when
            // a repaint is overdue.
            timeout = wait.count() > 0 ? static_cast<int>(wait.count()) : 0;
        }
        if (poll(fds, 2, timeout) < 0) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0 && wl_display_dispatch(c.display) < 0) {
            return 0;  // the compositor ended
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
            char chunk[256];
            const ssize_t n = read(0, chunk, sizeof chunk);
            if (n <= 0) {
                return 0;  // the test is gone
            }
            input.append(chunk, static_cast<std::size_t>(n));
            std::size_t end;
            // One read may bring several lines or part of one: "tint 1\nfra" runs the tint and
            // keeps "fra" until the rest arrives.
            while ((end = input.find('\n')) != std::string::npos) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                if (line.rfind("tint ", 0) == 0 && c.configured) {
                    c.tint = std::stoi(line.substr(5));
                    Paint(c);
                } else if (line.rfind("cycle ", 0) == 0) {
                    c.cycle = std::stoi(line.substr(6)) != 0;
                } else if (line == "frames") {
                    std::printf("frames %ld\n", c.frames);
                    std::fflush(stdout);
                }
            }
        }
        if (repaintHz > 0 && c.configured && Clock::now() >= nextRepaint) {
            // Steps from the due time, not from now, so late wakes do not add up; 60 Hz gives
            // steps of 16666 µs. A step that falls due while a frame is pending passes without a
            // commit.
            nextRepaint += std::chrono::microseconds(1000000 / repaintHz);
            if (!c.framePending && c.cycle) {
                Paint(c);
            } else if (!c.framePending) {
                // The same picture again, all of it damaged: the compositor
                // composes the whole output anew, as for a video.
                wl_surface_attach(c.surface, c.buffer, 0, 0);
                wl_surface_damage_buffer(c.surface, 0, 0, c.bufferWidth, c.bufferHeight);
                wl_callback* frame = wl_surface_frame(c.surface);
                wl_callback_add_listener(frame, &kFrameListener, &c);
                c.framePending = true;
                wl_surface_commit(c.surface);
            }
        }
    }
    return 0;
}
