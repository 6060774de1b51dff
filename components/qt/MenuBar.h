#pragma once

#include <QAction>
#include <QPointer>

class QMenuBar;
class TMainMenu;

// What stands behind a menu item on Qt: its action, owned by the menu bar or
// one of its menus, and whether it shows the shortcut beside its caption.
class TMenuItemPeer {
public:
    TMenuItemPeer(QAction* action, bool showShortCut)
        : action(action), showShortCut(showShortCut) {}

    QPointer<QAction> action;
    bool showShortCut;
};

// Builds the bar's menus from the main menu's items.
void BuildMenuBar(TMainMenu& menu, QMenuBar* bar);
