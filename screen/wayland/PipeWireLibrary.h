#pragma once

#include <pipewire/pipewire.h>

// libpipewire, loaded when a Wayland session first needs it: an X11 session
// never maps it (nor the libraries it pulls in), which keeps its start-up
// and memory those of a plain Qt window. Only the functions the screen
// reader calls; the rest of PipeWire's API used here is inline in its headers.
struct PipeWireLibrary {
    decltype(&::pw_init) init;
    decltype(&::pw_deinit) deinit;
    decltype(&::pw_loop_new) loop_new;
    decltype(&::pw_loop_destroy) loop_destroy;
    decltype(&::pw_context_new) context_new;
    decltype(&::pw_context_destroy) context_destroy;
    decltype(&::pw_context_connect_fd) context_connect_fd;
    decltype(&::pw_core_disconnect) core_disconnect;
    decltype(&::pw_properties_new) properties_new;
    decltype(&::pw_stream_new) stream_new;
    decltype(&::pw_stream_destroy) stream_destroy;
    decltype(&::pw_stream_add_listener) stream_add_listener;
    decltype(&::pw_stream_connect) stream_connect;
    decltype(&::pw_stream_dequeue_buffer) stream_dequeue_buffer;
    decltype(&::pw_stream_queue_buffer) stream_queue_buffer;
    decltype(&::pw_stream_update_params) stream_update_params;
    decltype(&::pw_proxy_destroy) proxy_destroy;
};

// The loaded library, or null (with one line on standard error the first
// time) when it cannot be loaded. It stays loaded for the run.
const PipeWireLibrary* LoadPipeWire();
