/*
 * Decides between Qt's X11 and Wayland platforms by connecting to the X server and looking at the
 * screen asked for. CheckXDisplay gathers the facts over one short connection, which IsXWayland
 * shares, and PrepareDisplay turns them into a QT_QPA_PLATFORM value or a sentence for the user.
 * Qt reads that variable as it starts, so this has to run ahead of the application object.
 */
#include "app/linux/DisplayCheck.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QtGlobal>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace {

struct XDisplayCheck {
    bool connected = false;
    std::string unpaintable;  // why Qt cannot draw on the root window, if it cannot
    bool xwayland = false;
};

// XCB allocates a reply with malloc and leaves it to the caller, so the default delete of
// unique_ptr would not match.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// XWayland says so with its XWAYLAND extension (from version 23.1); before
// that, by the names of its RandR outputs, "XWAYLAND0" and on. Qt's X11
// platform loads the RandR library anyway.
bool IsXWayland(xcb_connection_t* c, xcb_window_t root) {
    constexpr std::string_view kName = "XWAYLAND";
    Reply<xcb_query_extension_reply_t> extension(
        xcb_query_extension_reply(c, xcb_query_extension(c, kName.size(), kName.data()), nullptr));
    if (extension && extension->present) {
        return true;
    }
    Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, root), nullptr));
    if (!resources) {
        return false;
    }
    // This points into the resources reply, so it is valid only while that reply lives.
    const xcb_randr_output_t* outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < count; ++i) {
        Reply<xcb_randr_get_output_info_reply_t> output(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
        if (output) {
            // The name in the reply has no terminating zero, so its length has to be taken from
            // the reply as well.
            const std::string_view name(
                reinterpret_cast<const char*>(xcb_randr_get_output_info_name(output.get())),
                static_cast<std::size_t>(xcb_randr_get_output_info_name_length(output.get())));
            // The first output that answers decides: "XWAYLAND0" cut to 8 characters matches,
            // "eDP-1" does not.
            return name.substr(0, kName.size()) == kName;
        }
    }
    return false;
}

// Qt paints only on 15-bit colour or more, with the colour in the pixel:
// on an 8-bit or colour-mapped root it fails at the first paint.
XDisplayCheck CheckXDisplay(const QByteArray& display) {
    XDisplayCheck check;
    // Filled from the display string: ":0.1" gives 1, so the loop below steps once to reach the
    // second screen.
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.constData(), &screenNumber);
    check.connected = !xcb_connection_has_error(connection);
    const xcb_setup_t* setup = check.connected ? xcb_get_setup(connection) : nullptr;
    // The zeroed iterator has rem 0, so after a failed connection the loop and the screen checks
    // below are skipped.
    auto screens = setup != nullptr ? xcb_setup_roots_iterator(setup) : xcb_screen_iterator_t{};
    for (int i = 0; i < screenNumber && screens.rem; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem) {  // without the screen asked for, Qt says so itself
        // This value stays when the root visual is not in the list, and then the depth alone
        // decides.
        std::uint8_t visualClass = XCB_VISUAL_CLASS_TRUE_COLOR;
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths)) {
            for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == screens.data->root_visual) {
                    visualClass = v.data->_class;
                }
            }
        }
        const int depth = screens.data->root_depth;
        // A 24-bit TrueColor root passes; an 8-bit PseudoColor one gives "its screen is 8-bit
        // colour-mapped".
        if (depth < 15 || (visualClass != XCB_VISUAL_CLASS_TRUE_COLOR &&
                           visualClass != XCB_VISUAL_CLASS_DIRECT_COLOR)) {
            check.unpaintable =
                "its screen is " + std::to_string(depth) + "-bit" +
                (visualClass == XCB_VISUAL_CLASS_TRUE_COLOR ? "" : " colour-mapped");
        }
        check.xwayland = IsXWayland(connection, screens.data->root);
    }
    xcb_disconnect(connection);
    return check;
}

}  // namespace

PreparedDisplay PrepareDisplay() {
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        return {};  // chosen by whoever started us
    }
    const QByteArray x11 = qgetenv("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    const XDisplayCheck check = x11.isEmpty() ? XDisplayCheck{} : CheckXDisplay(x11);
    if (check.connected && !check.unpaintable.empty()) {
        return {"kulvet: cannot draw on the X display \"" + x11.toStdString() + "\" (" +
                    check.unpaintable + "); start Kulvet on a display of 15-bit colour or more.",
                false};
    }
    // A server that lacks the screen asked for also ends up here, with unpaintable empty and
    // xwayland false.
    if (check.connected) {
        qputenv("QT_QPA_PLATFORM", "xcb");  // X11 directly, or XWayland under Wayland
        return {std::nullopt, check.xwayland};
    }
    if (wayland) {
        qputenv("QT_QPA_PLATFORM", "wayland");
        return {};
    }
    if (x11.isEmpty()) {
        return {
            "kulvet: there is no display to open a window on (DISPLAY is not set); "
            "start Kulvet from a desktop session.",
            false};
    }
    return {"kulvet: cannot connect to the X display \"" + x11.toStdString() +
                "\"; start Kulvet from a desktop session.",
            false};
}
