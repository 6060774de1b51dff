/*
 * Holds a menu as a tree of items, mirrors it into Qt actions, and finds items by shortcut code. A
 * choice in the menu arrives as the action's triggered signal, a shortcut through the form, and
 * both end in Click(). Captions and shortcuts set before Attach are just stored; later changes go
 * straight to the action.
 */
#include "components/TMenu.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "components/Dispatch.h"
#include "components/QtText.h"

TMenuItem::TMenuItem(std::string name) : TComponent(std::move(name)) {}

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

// Attach once per action: a second call would add a second connection, and one choice would then
// click twice.
void TMenuItem::Attach(QAction* action, bool showShortCut) {
    action_ = action;
    action_->setObjectName(QString::fromStdString(Name()));  // as a control's widget is named
    showShortCut_ = showShortCut;
    UpdateText();
    QObject::connect(action_, &QAction::triggered, action_, [this] { Click(); });
}

void TMenuItem::UpdateText() {
    if (action_ == nullptr || IsLine()) {
        return;
    }
    QString text = ToQString(caption_);
    // Shown, not bound: the form matches shortcuts itself, before any widget sees the key.
    if (showShortCut_ && shortCut_ != scNone) {
        // Qt's menus set the text after a tab in the shortcut column, as in "Copy\tCtrl+C".
        text += QLatin1Char('\t') + ShortCutText(shortCut_);
    }
    action_->setText(text);
}

TMainMenu::TMainMenu(std::string name) : TComponent(std::move(name)) {}

void TMainMenu::Add(TMenuItem* item) {
    items_.push_back(item);
}

void TMainMenu::Attach(QMenuBar* bar) {
    for (TMenuItem* item : items_) {
        if (item->Items().empty()) {
            item->Attach(bar->addAction(QString()), false);
            continue;
        }
        QMenu* menu = bar->addMenu(QString());
        item->Attach(menu->menuAction(), false);
        for (TMenuItem* child : item->Items()) {
            if (child->IsLine()) {
                menu->addSeparator();
            } else {
                child->Attach(menu->addAction(QString()), true);
            }
        }
    }
}

namespace {
TMenuItem* FindIn(const std::vector<TMenuItem*>& items, TShortCut shortCut) {
    for (TMenuItem* item : items) {
        // The search is depth first, so when two items share a shortcut the earlier one wins, and
        // a parent comes before its children.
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
    // Items without a shortcut can hold scNone, so searching for it could return one of them.
    return shortCut == scNone ? nullptr : FindIn(items_, shortCut);
}
