#pragma once

#include <vector>

#include "components/ShortCut.h"
#include "components/TObject.h"
#include "text/AnsiString.h"

class QAction;
class QMenuBar;
class QWidget;

// One menu entry: a command, a separator (caption "-"), or a submenu.
class TMenuItem final : public TComponent {
public:
    explicit TMenuItem(std::string name);

    AnsiString Caption() const { return caption_; }
    void SetCaption(const AnsiString& caption);
    TShortCut ShortCut() const { return shortCut_; }
    void SetShortCut(TShortCut shortCut);

    void Add(TMenuItem* item);  // the form owns every item
    const std::vector<TMenuItem*>& Items() const { return items_; }
    bool IsLine() const { return caption_ == "-"; }

    void Click();
    TNotifyEvent OnClick;

private:
    friend class TMainMenu;
    void Attach(QAction* action, bool showShortCut);
    void UpdateText();

    AnsiString caption_;
    TShortCut shortCut_ = scNone;
    std::vector<TMenuItem*> items_;
    QAction* action_ = nullptr;  // owned by the menu bar or its menus
    bool showShortCut_ = false;
};

// The form's main menu: its items stand on the menu bar.
class TMainMenu final : public TComponent {
public:
    explicit TMainMenu(std::string name);

    void Add(TMenuItem* item);
    const std::vector<TMenuItem*>& Items() const { return items_; }

    // Builds the bar's menus from the items.
    void Attach(QMenuBar* bar);

    // The command item with this shortcut, or null.
    TMenuItem* FindShortCut(TShortCut shortCut) const;

private:
    std::vector<TMenuItem*> items_;
};
