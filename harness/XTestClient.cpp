/*
 * Drives an X server over one xcb connection: it paints the root and test windows, fakes input,
 * reads pixels back and finds or closes windows. Requests are only queued by xcb, so the methods
 * that change something end in Sync, which waits until the server has processed them; a caller can
 * then look at the result at once. Colours pass through PixelValue, which encodes them for the
 * root visual, while Grab turns root pixels back into colours. The screen data belongs to the
 * connection and is valid only while that is open.
 */
#include "XTestClient.h"

#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace {
// xcb allocates replies with malloc and leaves them to the caller, so they need free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Fits an 8-bit channel into the bits of a visual's mask, rounding to the nearest step. For mask
// 0xF800 the shift is 11 and max is 31, so 128 becomes 16 and the result is 0x8000; 255 fills the
// whole mask. The mask must have a bit set, and its bits must be contiguous.
std::uint32_t Scale(unsigned value8, std::uint32_t mask) {
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const std::uint32_t max = mask >> shift;
    return ((value8 * max + 127) / 255) << shift;
}
}  // namespace

XTestClient::XTestClient(const std::string& display)
    : connection_(xcb_connect(display.c_str(), nullptr)) {
    // xcb_connect returns a connection object even on failure, and it still has to be released.
    // The destructor does not run when the constructor throws, so that happens here.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to " + display);
    }
    // The first screen of the display, whichever screen number the display name carries.
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

XTestClient::~XTestClient() {
    xcb_disconnect(connection_);
}

// The root visual's masks say where each channel sits in a pixel, so the visual is looked up by id
// among all depths. With the common masks 0xFF0000, 0xFF00 and 0xFF, red 255, green 128, blue 0
// gives 0xFF8000.
std::uint32_t XTestClient::PixelValue(TColor colour) const {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen_->root_visual) {
                return Scale(RedOf(colour), v.data->red_mask) |
                       Scale(GreenOf(colour), v.data->green_mask) |
                       Scale(BlueOf(colour), v.data->blue_mask);
            }
        }
    }
    throw std::runtime_error("no root visual");
}

void XTestClient::SetRootColour(TColor colour) {
    SetRootPixel(PixelValue(colour));
}

// The new pixmap is filled and published before the old one is freed, so the root properties do
// not name a freed pixmap in between. It stays allocated afterwards because other clients may read
// it through those properties.
void XTestClient::SetWallpaper(TColor colour) {
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, pixmap, Root(), screen_->width_in_pixels,
                      screen_->height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t foreground[] = {PixelValue(colour)};
    xcb_create_gc(connection_, gc, pixmap, XCB_GC_FOREGROUND, foreground);
    const xcb_rectangle_t all{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    xcb_poly_fill_rectangle(connection_, pixmap, gc, 1, &all);
    xcb_free_gc(connection_, gc);
    xcb_change_window_attributes(connection_, Root(), XCB_CW_BACK_PIXMAP, &pixmap);
    // Where a compositing manager paints the background, it paints this pixmap.
    for (const char* property : {"_XROOTPMAP_ID", "_XSETROOT_ID"}) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, Root(), Atom(property),
                            XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    }
    // A width and height of 0 reach to the window's far edges, so the whole root is repainted;
    // changing the background alone does not repaint it.
    xcb_clear_area(connection_, 0, Root(), 0, 0, 0, 0);
    if (wallpaper_ != XCB_NONE) {
        xcb_free_pixmap(connection_, wallpaper_);
    }
    wallpaper_ = pixmap;
    Sync();
}

// Replaces only the root window's own background. The properties set by SetWallpaper keep naming
// its pixmap, so a compositing manager may go on painting that.
void XTestClient::SetRootPixel(std::uint32_t pixel) {
    xcb_change_window_attributes(connection_, Root(), XCB_CW_BACK_PIXEL, &pixel);
    xcb_clear_area(connection_, 0, Root(), 0, 0, 0, 0);
    Sync();
}

xcb_window_t XTestClient::CreateColouredWindow(int x, int y, int width, int height, TColor colour) {
    const xcb_window_t window = xcb_generate_id(connection_);
    // The values must follow the order of the mask bits, lowest first: background pixel, then
    // override-redirect. The 1 keeps a window manager from framing or moving the window.
    const std::uint32_t values[] = {PixelValue(colour), 1};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, Root(),
                      static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window);
    Sync();
    return window;
}

void XTestClient::DrawInWindow(xcb_window_t window, TColor colour) {
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    const std::uint32_t foreground[] = {PixelValue(colour)};
    xcb_create_gc(connection_, gc, window, XCB_GC_FOREGROUND, foreground);
    Reply<xcb_get_geometry_reply_t> size(
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
    // A window that no longer exists gives no geometry reply.
    if (!size) {
        throw std::runtime_error("no such window");
    }
    const xcb_rectangle_t all{0, 0, size->width, size->height};
    xcb_poly_fill_rectangle(connection_, window, gc, 1, &all);
    xcb_free_gc(connection_, gc);
    Sync();
}

void XTestClient::MoveWindow(xcb_window_t window, int x, int y) {
    // Negative positions survive the cast: -10 becomes 0xFFFFFFF6, and the server takes the low 16
    // bits as a signed number, -10 again.
    const std::uint32_t position[] = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, position);
    Sync();
}

void XTestClient::UnmapWindow(xcb_window_t window) {
    xcb_unmap_window(connection_, window);
    Sync();
}

void XTestClient::WarpPointer(int x, int y) {
    // No source window means the warp is unconditional, and the root as destination makes x and y
    // absolute.
    xcb_warp_pointer(connection_, XCB_NONE, Root(), 0, 0, 0, 0, static_cast<std::int16_t>(x),
                     static_cast<std::int16_t>(y));
    Sync();
}

void XTestClient::MovePointer(int x, int y) {
    // For motion, the detail 0 means an absolute position; 1 would make it relative.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, Root(),
                        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
    Sync();
}

// A modifier listed first is held for all later keys: {37, 50} sends press 37, press 50, release
// 50, release 37.
void XTestClient::PressKeycodes(const std::vector<std::uint8_t>& keycodes) {
    for (const std::uint8_t keycode : keycodes) {
        xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycode, XCB_CURRENT_TIME, Root(), 0, 0, 0);
    }
    for (auto it = std::rbegin(keycodes); it != std::rend(keycodes); ++it) {
        xcb_test_fake_input(connection_, XCB_KEY_RELEASE, *it, XCB_CURRENT_TIME, Root(), 0, 0, 0);
    }
    Sync();
}

std::vector<TColor> XTestClient::Grab(int x, int y, int width, int height) {
    Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, Root(), static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height), ~0u),
        nullptr));
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // A rectangle reaching outside the root gets an error and so no reply. The length check keeps
    // the loop below within the data when pixels take fewer than 4 bytes.
    if (!image || static_cast<std::size_t>(xcb_get_image_data_length(image.get())) < 4 * count) {
        throw std::runtime_error("cannot grab the screen");
    }
    const std::uint8_t* data = xcb_get_image_data(image.get());
    std::vector<TColor> colours(count);
    // Rows of 32-bit pixels have no padding, so one index runs through them all: in a grab 10
    // wide, column 2 of row 1 is entry 12.
    for (std::size_t i = 0; i < count; ++i) {  // B, G, R, unused
        colours[i] = PackColor(data[4 * i + 2], data[4 * i + 1], data[4 * i]);
    }
    return colours;
}

// The server handles a connection's requests in order, so the reply to this cheap query shows that
// the earlier ones are processed. It does not report their errors; a request on a destroyed window
// fails without a sign here.
void XTestClient::Sync() {
    Reply<xcb_get_input_focus_reply_t>(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

xcb_atom_t XTestClient::Atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<XTestClient::Geometry> XTestClient::FindWindow(const std::string& title,
                                                             xcb_window_t except) {
    return FindWindowBelow(Root(), title, except, 2);
}

// `depth` 2 finds a window inside a window manager's frame as well as an unframed one.
std::optional<XTestClient::Geometry> XTestClient::FindWindowBelow(xcb_window_t parent,
                                                                  const std::string& title,
                                                                  xcb_window_t except, int depth) {
    // Windows can vanish between any two of these requests, so a missing reply means skip this
    // window, not fail the search.
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr));
    if (!tree)
        return std::nullopt;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        const xcb_window_t window = children[i];
        // Skipping `except` also skips everything inside it.
        if (window == except)
            continue;
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // The length counts 4-byte units, so at most 1024 bytes of the title are read and a longer
        // one cannot match. A window without the property compares as an empty title.
        Reply<xcb_get_property_reply_t> name(
            xcb_get_property_reply(connection_,
                                   xcb_get_property(connection_, 0, window, XCB_ATOM_WM_NAME,
                                                    XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
                                   nullptr));
        const std::string value =
            name ? std::string(static_cast<const char*>(xcb_get_property_value(name.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(name.get())))
                 : std::string();
        if (value != title) {
            if (depth > 1) {
                if (auto inside = FindWindowBelow(window, title, except, depth - 1))
                    return inside;
            }
            continue;
        }
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
        // The geometry's own x and y are relative to the parent, which may be a frame, so the
        // window's corner is translated to the root instead.
        Reply<xcb_translate_coordinates_reply_t> onRoot(xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, Root(), 0, 0), nullptr));
        if (!geometry || !onRoot)
            continue;
        return Geometry{window, onRoot->dst_x, onRoot->dst_y, geometry->width, geometry->height};
    }
    return std::nullopt;
}

// With an empty event mask the message goes to the client that created the window. That client
// decides what to do, so the window may still be open on return.
void XTestClient::RequestClose(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("WM_PROTOCOLS");
    event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    Sync();
}

// Any window of the client identifies it; its other windows go too.
void XTestClient::KillClient(xcb_window_t window) {
    xcb_kill_client(connection_, window);
    Sync();
}
