#pragma once

#include <xcb/xcb.h>

#include <string>
#include <thread>

// A client that takes the clipboard and then answers requests for it badly:
// with the list of its formats only (every conversion refused), or never.
class ClipboardOwner final {
public:
    enum class Answers { FormatsOnly, Nothing };
    ClipboardOwner(const std::string& display, Answers answers);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

private:
    void Serve();
    xcb_atom_t Atom(const char* name);

    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    Answers answers_;
    std::thread server_;
};
