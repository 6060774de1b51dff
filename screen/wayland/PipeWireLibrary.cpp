/*
 * Opens libpipewire at run time and fills a table of function pointers from it, all or nothing:
 * callers get either a complete table or null, so they need no check for each function.
 * LoadPipeWire runs the load once and hands out the same result from then on.
 */
#include "screen/wayland/PipeWireLibrary.h"

#include <dlfcn.h>

#include <cstdio>
#include <optional>

namespace {

template <typename Function>
bool Find(void* library, const char* name, Function& function) {
    // The pointer type is deduced from the table's member, so the cast follows the declaration in
    // PipeWire's headers.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::optional<PipeWireLibrary> Load() {
    // Never closed: PipeWire's own threads and destructors may outlive any
    // object of ours.
    void* library = dlopen("libpipewire-0.3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "kulvet: cannot load PipeWire: %s\n", dlerror());
        return std::nullopt;
    }
    PipeWireLibrary pw{};
    // The chain stops at the first missing name, so dlerror() below describes that one and not a
    // later lookup.
    const bool found = Find(library, "pw_init", pw.init) && Find(library, "pw_deinit", pw.deinit) &&
                       Find(library, "pw_loop_new", pw.loop_new) &&
                       Find(library, "pw_loop_destroy", pw.loop_destroy) &&
                       Find(library, "pw_context_new", pw.context_new) &&
                       Find(library, "pw_context_destroy", pw.context_destroy) &&
                       Find(library, "pw_context_connect_fd", pw.context_connect_fd) &&
                       Find(library, "pw_core_disconnect", pw.core_disconnect) &&
                       Find(library, "pw_properties_new", pw.properties_new) &&
                       Find(library, "pw_stream_new", pw.stream_new) &&
                       Find(library, "pw_stream_destroy", pw.stream_destroy) &&
                       Find(library, "pw_stream_add_listener", pw.stream_add_listener) &&
                       Find(library, "pw_stream_connect", pw.stream_connect) &&
                       Find(library, "pw_stream_dequeue_buffer", pw.stream_dequeue_buffer) &&
                       Find(library, "pw_stream_queue_buffer", pw.stream_queue_buffer) &&
                       Find(library, "pw_stream_update_params", pw.stream_update_params) &&
                       Find(library, "pw_proxy_destroy", pw.proxy_destroy);
    if (!found) {
        std::fprintf(stderr, "kulvet: the PipeWire library lacks a function: %s\n", dlerror());
        return std::nullopt;
    }
    return pw;
}

}  // namespace

const PipeWireLibrary* LoadPipeWire() {
    // The static is initialised once, even with several threads calling. A failure is kept too:
    // later calls return null without trying again or printing another line.
    static const std::optional<PipeWireLibrary> library = Load();
    return library ? &*library : nullptr;
}
