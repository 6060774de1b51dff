/*
 * Ties menu items to Qt actions. BuildMenuBar walks the main menu and hands its items their peers
 * through SetPeer, which names the action, writes its text and routes its trigger to Click.
 * UpdateText needs that peer and does nothing before it arrives.
 */
#include "components/TMenu.h"

#include <QMenu>
#include <QMenuBar>

#include "components/qt/MenuBar.h"
#include "components/qt/QtKeys.h"
#include "components/qt/QtText.h"

TMenuItem::TMenuItem(std::string name) : TComponent(std::move(name)) {}
TMenuItem::~TMenuItem() = default;

void TMenuItem::SetPeer(std::unique_ptr<TMenuItemPeer> peer) {
    peer_ = std::move(peer);
    peer_->action->setObjectName(QString::fromStdString(Name()));  // as a control's widget is named
    UpdateText();
    // The action is also the connection's context object, so the connection ends when the action
    // is destroyed.
    QObject::connect(peer_->action, &QAction::triggered, peer_->action, [this] { Click(); });
}

void TMenuItem::UpdateText() {
    if (peer_ == nullptr || peer_->action == nullptr || IsLine()) {
        return;
    }
    QString text = ToQString(caption_);
    // Shown, not bound: the form matches shortcuts itself, before any widget sees the key.
    if (peer_->showShortCut && shortCut_ != scNone) {
        // Qt menus set what follows a tab apart in the shortcut column.
        text += QLatin1Char('\t') + ShortCutText(shortCut_);
    }
    peer_->action->setText(text);
}

void BuildMenuBar(TMainMenu& menu, QMenuBar* bar) {
    for (TMenuItem* item : menu.Items()) {
        if (item->Items().empty()) {
            item->SetPeer(std::make_unique<TMenuItemPeer>(bar->addAction(QString()), false));
            continue;
        }
        QMenu* submenu = bar->addMenu(QString());
        item->SetPeer(std::make_unique<TMenuItemPeer>(submenu->menuAction(), false));
        for (TMenuItem* child : item->Items()) {
            if (child->IsLine()) {
                // A separator line gets no peer, so UpdateText returns early for it.
                submenu->addSeparator();
            } else {
                child->SetPeer(
                    std::make_unique<TMenuItemPeer>(submenu->addAction(QString()), true));
            }
        }
    }
}
