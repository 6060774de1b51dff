#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/Color.h"

// A test's own X client: paints the root and coloured windows, moves the
// pointer through XTest, finds and closes windows.
class XTestClient final {
public:
    explicit XTestClient(const std::string& display);
    ~XTestClient();

    xcb_connection_t* Connection() const { return connection_; }
    xcb_window_t Root() const { return screen_->root; }
    int Width() const { return screen_->width_in_pixels; }
    int Height() const { return screen_->height_in_pixels; }

    void SetRootColour(TColor colour);
    void SetRootPixel(std::uint32_t pixel);
    // The root's background as a pixmap, named where compositing managers look for it.
    void SetWallpaper(TColor colour);  // a pixel value as the root visual holds it
    // An unmanaged window filled with one colour.
    xcb_window_t CreateColouredWindow(int x, int y, int width, int height, TColor colour);
    // Fills the window by drawing into it (not by changing its background).
    void DrawInWindow(xcb_window_t window, TColor colour);
    void MoveWindow(xcb_window_t window, int x, int y);
    void UnmapWindow(xcb_window_t window);
    void MovePointer(int x, int y);  // an XTest motion, as a real mouse makes
    // Warps the pointer as xdotool does: no device or raw motion event at all.
    void WarpPointer(int x, int y);
    // XTest presses of these X keycodes in order, then their releases in reverse:
    // the physical keys, whatever the layout makes of them.
    void PressKeycodes(const std::vector<std::uint8_t>& keycodes);
    // The colours of a rectangle of the root, row by row (true-colour roots of 32 bits a pixel).
    std::vector<TColor> Grab(int x, int y, int width, int height);
    void Sync();  // one round trip: everything before it has been done

    struct Geometry {
        xcb_window_t window;
        int x, y, width, height;
    };
    // A mapped top-level window with this exact title, other than `except`,
    // framed by a window manager or not; its position is on the root.
    std::optional<Geometry> FindWindow(const std::string& title, xcb_window_t except = XCB_NONE);
    // Asks the window to close, as a window manager's close box does.
    void RequestClose(xcb_window_t window);
    // Ends the connection of the client that made the window, as xkill does.
    void KillClient(xcb_window_t window);

private:
    std::optional<Geometry> FindWindowBelow(xcb_window_t parent, const std::string& title,
                                            xcb_window_t except, int depth);
    std::uint32_t PixelValue(TColor colour) const;
    xcb_atom_t Atom(const char* name);

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
    xcb_pixmap_t wallpaper_ = XCB_NONE;
};
