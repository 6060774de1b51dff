/*
 * Holds the menu as a tree of plain pointers and finds a command in it by walking depth first.
 */
#include "components/TMenu.h"

#include "components/Dispatch.h"

void TMenuItem::SetCaption(const AnsiString& caption) {
    if (caption != caption_) {
        caption_ = caption;
        UpdateText();
    }
}

void TMenuItem::SetShortCut(TShortCut shortCut) {
    shortCut_ = shortCut;
    UpdateText();
}

void TMenuItem::Add(TMenuItem* item) {
    items_.push_back(item);
}

void TMenuItem::Click() {
    FireEvent(OnClick, this);
}

TMainMenu::TMainMenu(std::string name) : TComponent(std::move(name)) {}

void TMainMenu::Add(TMenuItem* item) {
    items_.push_back(item);
}

namespace {
// An item is tested before its submenu, so of duplicate shortcuts the first in menu order wins.
TMenuItem* FindIn(const std::vector<TMenuItem*>& items, TShortCut shortCut) {
    for (TMenuItem* item : items) {
        if (item->ShortCut() == shortCut && !item->IsLine()) {
            return item;
        }
        if (TMenuItem* found = FindIn(item->Items(), shortCut)) {
            return found;
        }
    }
    return nullptr;
}
}  // namespace

TMenuItem* TMainMenu::FindShortCut(TShortCut shortCut) const {
    // Items without a shortcut hold scNone, so a search for it would match the first such command.
    return shortCut == scNone ? nullptr : FindIn(items_, shortCut);
}
