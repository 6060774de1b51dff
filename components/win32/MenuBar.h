#pragma once

#include "components/TMenu.h"
#include "components/win32/Win32.h"

// What stands behind a menu item on Windows: its place in its menu (by
// position: a submenu's entry on the bar has no command id), its command id,
// and whether it shows the shortcut beside its caption (the bar's do not).
class TMenuItemPeer {
public:
    HMENU menu = nullptr;
    UINT position = 0;
    UINT id = 0;
    HWND window = nullptr;  // the form's, which redraws its bar
    bool showShortCut = false;
};

// Builds the bar and its submenus from the main menu's items; the form's
// window owns the result once it is set on it.
HMENU BuildMenuBar(TMainMenu& menu, HWND window);
// Runs the command of the item with this id (WM_COMMAND from a menu).
void MenuCommand(UINT id);
// A shortcut as Windows' menus show it: "Ctrl+Q", "F1", and the bracket
// keys as the active keyboard layout types them.
std::wstring ShortCutText(TShortCut shortCut);
