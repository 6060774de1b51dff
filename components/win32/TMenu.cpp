/*
 * Builds the native menu bar from the menu's items and leads a chosen command back to its item.
 * Each item added gets a peer that says where it sits; a command also gets an id, entered in a
 * table that MenuCommand searches. Captions are written through the peer, so an item has text on
 * screen only once it has been added.
 */
#include "components/TMenu.h"

#include <map>

#include "components/win32/MenuBar.h"
#include "components/win32/WideText.h"

namespace {

std::map<UINT, TMenuItem*>& Commands() {
    static std::map<UINT, TMenuItem*> commands;
    return commands;
}

UINT NextMenuId() {
    // Counting from 1000 keeps the ids clear of IDOK and IDCANCEL, which arrive by the same
    // message.
    static UINT next = 1000;
    return next++;
}

std::wstring KeyName(Word key) {
    if (key >= VK_F1 && key <= VK_F24) {
        return L"F" + std::to_wstring(key - VK_F1 + 1);
    }
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        return std::wstring(1, static_cast<wchar_t>(key));
    }
    // Punctuation keys as the layout types them ("[" on a US keyboard).
    const UINT typed = MapVirtualKeyW(key, MAPVK_VK_TO_CHAR) & 0x7FFF;
    if (typed != 0) {
        return std::wstring(1, static_cast<wchar_t>(typed));
    }
    wchar_t name[64] = {};
    // GetKeyNameText expects the scan code from bit 16 up, as in the lParam of a key message.
    const LONG scan = static_cast<LONG>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
    return GetKeyNameTextW(scan, name, 64) > 0 ? name : std::wstring();
}

void AddItem(HMENU menu, TMenuItem* item, HMENU submenu, HWND window, bool showShortCut) {
    auto peer = std::make_unique<TMenuItemPeer>();
    peer->menu = menu;
    // The count before appending is the index of the new item. It stays right as long as nothing
    // is put in before it.
    peer->position = static_cast<UINT>(GetMenuItemCount(menu));
    peer->window = window;
    peer->showShortCut = showShortCut;
    if (submenu != nullptr) {
        AppendMenuW(menu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu), L"");
    } else {
        peer->id = NextMenuId();
        AppendMenuW(menu, MF_STRING, peer->id, L"");
        Commands()[peer->id] = item;
    }
    // Comes after AppendMenu, because SetPeer writes the caption into the entry at that position.
    item->SetPeer(std::move(peer));
}

}  // namespace

TMenuItem::TMenuItem(std::string name) : TComponent(std::move(name)) {}

TMenuItem::~TMenuItem() {
    // An id of 0 means a heading with a submenu, which is not in the table. A command left there
    // would point to a dead item.
    if (peer_ != nullptr && peer_->id != 0) {
        Commands().erase(peer_->id);
    }
}

void TMenuItem::SetPeer(std::unique_ptr<TMenuItemPeer> peer) {
    peer_ = std::move(peer);
    UpdateText();
}

void TMenuItem::UpdateText() {
    if (peer_ == nullptr || IsLine()) {
        return;
    }
    std::wstring text = ToWide(caption_);
    if (peer_->showShortCut && shortCut_ != scNone) {
        text += L'\t' + ShortCutText(shortCut_);
    }
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text.data();
    // Addressed by position, since headings have no id.
    SetMenuItemInfoW(peer_->menu, peer_->position, TRUE, &info);
    if (!peer_->showShortCut && peer_->window != nullptr) {
        DrawMenuBar(peer_->window);  // an item of the bar
    }
}

HMENU BuildMenuBar(TMainMenu& menu, HWND window) {
    HMENU bar = CreateMenu();
    for (TMenuItem* item : menu.Items()) {
        if (item->Items().empty()) {
            AddItem(bar, item, nullptr, window, false);  // a command on the bar itself
            continue;
        }
        HMENU submenu = CreatePopupMenu();
        for (TMenuItem* child : item->Items()) {
            if (child->IsLine()) {
                AppendMenuW(submenu, MF_SEPARATOR, 0, nullptr);
            } else {
                AddItem(submenu, child, nullptr, window, true);
            }
        }
        AddItem(bar, item, submenu, window, false);
    }
    return bar;
}

void MenuCommand(UINT id) {
    const auto found = Commands().find(id);
    // An unknown id is ignored.
    if (found != Commands().end()) {
        found->second->Click();
    }
}

std::wstring ShortCutText(TShortCut shortCut) {
    std::wstring text;
    if (shortCut & scCtrl)
        text += L"Ctrl+";
    if (shortCut & scShift)
        text += L"Shift+";
    if (shortCut & scAlt)
        text += L"Alt+";
    // scCtrl with the code of "S" gives "Ctrl+S"; the low byte is the key, the bits above it the
    // modifiers.
    return text + KeyName(static_cast<Word>(shortCut & 0xFF));
}
