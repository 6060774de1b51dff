/*
 * Claims the CLIPBOARD selection on an X connection of its own and answers requests for it from a
 * background thread. The constructor starts that thread last, once the claim is in place, and
 * Serve runs until its wait for events yields null. The destructor forces this by shutting the
 * socket down, and joins before disconnecting because Serve uses the connection until it returns.
 */
#include "ClipboardOwner.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <sys/socket.h>

namespace {
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
}  // namespace

ClipboardOwner::ClipboardOwner(const std::string& display, Answers answers)
    : connection_(xcb_connect(display.c_str(), nullptr)), answers_(answers) {
    // xcb_connect returns an object even on failure, and no destructor runs after a throw here, so
    // it is released first.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to " + display);
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_set_selection_owner(connection_, window_, Atom("CLIPBOARD"), XCB_CURRENT_TIME);
    // Waiting for this reply proves the server has handled the claim sent before it, so a paste
    // right after construction meets this owner.
    std::unique_ptr<xcb_get_input_focus_reply_t, FreeDeleter>(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    server_ = std::thread([this] { Serve(); });
}

ClipboardOwner::~ClipboardOwner() {
    // Shutting the connection down ends the wait for events.
    shutdown(xcb_get_file_descriptor(connection_), SHUT_RDWR);
    server_.join();
    xcb_disconnect(connection_);
}

xcb_atom_t ClipboardOwner::Atom(const char* name) {
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void ClipboardOwner::Serve() {
    const xcb_atom_t targets = Atom("TARGETS");
    const xcb_atom_t offered[] = {targets, Atom("UTF8_STRING"), Atom("text/plain;charset=utf-8"),
                                  XCB_ATOM_STRING};
    while (
        std::unique_ptr<xcb_generic_event_t, FreeDeleter> event{xcb_wait_for_event(connection_)}) {
        // The mask drops the bit that marks events sent by clients. Under Nothing the requestor
        // gets no notify at all, not even a refusal.
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST ||
            answers_ == Answers::Nothing) {
            continue;
        }
        const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event.get());
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request->time;
        notify.requestor = request->requestor;
        notify.selection = request->selection;
        notify.target = request->target;
        notify.property = XCB_ATOM_NONE;  // refused
        if (request->target == targets) {
            // Written before the notify, on which the requestor reads it. TARGETS yields four
            // atoms; a later request for UTF8_STRING, though listed, is refused.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request->requestor,
                                request->property, XCB_ATOM_ATOM, 32, std::size(offered), offered);
            notify.property = request->property;
        }
        xcb_send_event(connection_, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&notify));
        // Waiting for the next event does not send buffered requests, so the answer must be pushed
        // out here.
        xcb_flush(connection_);
    }
}
