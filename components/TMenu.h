#pragma once

#include <memory>
#include <vector>

#include "components/ShortCut.h"
#include "components/TObject.h"
#include "text/AnsiString.h"

// What stands behind a menu item once its menu is on a window: each platform defines it.
class TMenuItemPeer;

// One menu entry: a command, a separator (caption "-"), or a submenu.
class TMenuItem final : public TComponent {
public:
    explicit TMenuItem(std::string name);
    ~TMenuItem() override;

    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut shortCut);

    void Add(TMenuItem* item);  // the form owns every item
    const std::vector<TMenuItem*>& Items() const { return items_; }
    bool IsLine() const { return caption_ == "-"; }

    void Click();
    TNotifyEvent OnClick;

    // Given by the platform as it builds the form's menu; null until then.
    TMenuItemPeer* Peer() const { return peer_.get(); }
    void SetPeer(std::unique_ptr<TMenuItemPeer> peer);

private:
    // Shows the caption and the shortcut on the platform's menu, once it has one.
    void UpdateText();

    AnsiString caption_;
    TShortCut shortCut_ = scNone;
    std::vector<TMenuItem*> items_;
    std::unique_ptr<TMenuItemPeer> peer_;
};

// The form's main menu: its items stand on the menu bar.
class TMainMenu final : public TComponent {
public:
    explicit TMainMenu(std::string name);

    void Add(TMenuItem* item);
    const std::vector<TMenuItem*>& Items() const { return items_; }

    // The command item with this shortcut, or null.
    TMenuItem* FindShortCut(TShortCut shortCut) const;

private:
    std::vector<TMenuItem*> items_;
};
