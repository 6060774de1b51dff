#include "components/qt/PhysicalKey.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <QGuiApplication>
#include <QKeyEvent>

#include <memory>

namespace {

struct ContextUnref {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapUnref {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
struct StateUnref {
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};
using Keymap = std::unique_ptr<xkb_keymap, KeymapUnref>;
using State = std::unique_ptr<xkb_state, StateUnref>;

xkb_context* Context() {
    static const std::unique_ptr<xkb_context, ContextUnref> context(
        xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    return context.get();
}

// X keycodes are evdev codes plus 8 on every current server, as in this keymap.
xkb_keymap* UsKeymap() {
    static const Keymap keymap = [] {
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        return Keymap(Context() != nullptr ? xkb_keymap_new_from_names(Context(), &names,
                                                                       XKB_KEYMAP_COMPILE_NO_FLAGS)
                                           : nullptr);
    }();
    return keymap.get();
}

bool IsAsciiKey(int qtKey) {
    return qtKey >= 0x20 && qtKey <= 0x7E;
}

// The Qt key of the unshifted character a US layout types on this key, or 0.
int UsLayoutKey(quint32 keycode) {
    xkb_keymap* keymap = UsKeymap();
    if (keymap == nullptr || keycode == 0) {
        return 0;
    }
    const xkb_keysym_t* symbols = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &symbols) < 1) {
        return 0;
    }
    const xkb_keysym_t symbol = symbols[0];
    if (symbol >= XKB_KEY_a && symbol <= XKB_KEY_z) {
        return static_cast<int>(symbol - XKB_KEY_a) + Qt::Key_A;
    }
    return IsAsciiKey(static_cast<int>(symbol)) ? static_cast<int>(symbol) : 0;
}

// Whether a key of the active layout types `symbol` at any level. Asked of the
// X server, and only when a bracket shortcut is in question; elsewhere (no X11)
// the answer is no.
bool ActiveLayoutTypes(xkb_keysym_t symbol) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || Context() == nullptr) {
        return false;
    }
    xcb_connection_t* connection = x11->connection();
    if (!xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr)) {
        return false;
    }
    const std::int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (device < 0) {
        return false;
    }
    const Keymap keymap(
        xkb_x11_keymap_new_from_device(Context(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        return false;
    }
    const State state(xkb_x11_state_new_from_device(keymap.get(), connection, device));
    if (!state) {
        return false;
    }
    const xkb_layout_index_t layout =
        xkb_state_serialize_layout(state.get(), XKB_STATE_LAYOUT_EFFECTIVE);
    const xkb_keycode_t last = xkb_keymap_max_keycode(keymap.get());
    for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap.get()); key <= last; ++key) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap.get(), key, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t* symbols = nullptr;
            const int count =
                xkb_keymap_key_get_syms_by_level(keymap.get(), key, layout, level, &symbols);
            for (int i = 0; i < count; ++i) {
                if (symbols[i] == symbol) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

std::vector<TShortCut> ShortCutsOf(const QKeyEvent& event) {
    std::vector<TShortCut> codes;
    if (const TShortCut typed = ShortCutOf(event.key(), event.modifiers()); typed != scNone) {
        codes.push_back(typed);
    }
    // A Latin layout's key means what it types, and a key without Ctrl or Alt
    // is typing, whatever the layout.
    const bool chord = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier);
    if (IsAsciiKey(event.key()) || !chord) {
        return codes;
    }
    const int usKey = UsLayoutKey(event.nativeScanCode());
    const TShortCut us = usKey != 0 ? ShortCutOf(usKey, event.modifiers()) : scNone;
    if (us == scNone) {
        return codes;
    }
    if ((usKey == Qt::Key_BracketLeft || usKey == Qt::Key_BracketRight) &&
        ActiveLayoutTypes(static_cast<xkb_keysym_t>(usKey))) {
        return codes;  // the layout has its own bracket key
    }
    codes.push_back(us);
    return codes;
}
