#pragma once

#include <memory>
#include <type_traits>
#include <vector>

#include "colour/Color.h"
#include "components/ShortCut.h"
#include "components/TControl.h"
#include "text/AnsiString.h"

class TMainMenu;

// A top-level window: a menu bar above a client area in which controls stand
// at fixed positions. The form owns its components. Menu shortcuts are matched
// on the key-down for the whole window, before the focused control sees it.
// Its Visible says whether the application shows it when it creates it.
class TForm : public TWinControl {
public:
    TForm(std::string name, TComponent* owner);
    ~TForm() override;

    // Creates a component owned by the form; controls stand in its client area.
    template <typename Component>
    Component* Create(std::string name) {
        std::unique_ptr<Component> component;
        if constexpr (std::is_constructible_v<Component, std::string, TWinControl*>) {
            component = std::make_unique<Component>(std::move(name), this);
        } else {
            component = std::make_unique<Component>(std::move(name));
        }
        Component* created = component.get();
        components_.push_back(std::move(component));
        return created;
    }

    void SetCaption(const AnsiString& caption);
    // The outer size as the classic frame measures it at 96 dpi: 4-pixel
    // borders, an 18-pixel caption and a 20-pixel menu bar around the client
    // area, which is what the form keeps on every platform.
    void SetOuterSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int ClientWidth() const;
    int ClientHeight() const;
    void SetColor(TColor color);
    void SetMenu(TMainMenu* menu);
    TMainMenu* Menu() const { return menu_; }

    // Shows the window, centred on the primary screen the first time.
    void Show();
    void Close();

    // Orders Tab through the controls by their TabOrder.
    void ApplyTabOrder();
    TControl* FirstTabStop() const;

    // Runs the menu command of the first of these shortcut codes (a key-down
    // read the ways the keyboard allows) that has one; false when none has.
    bool HandleShortCut(const std::vector<TShortCut>& codes);

private:
    std::vector<TControl*> ControlsInTabOrder() const;
    // The platform's side of the setters.
    void ResizeToClient();
    void AttachMenu();

    // The window goes before them (see the destructor): no event of the
    // window reaches a component that is already gone.
    std::vector<std::unique_ptr<TComponent>> components_;
    TMainMenu* menu_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool centred_ = false;
};
