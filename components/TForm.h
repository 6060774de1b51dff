#pragma once

#include <Qt>

#include <memory>
#include <type_traits>
#include <vector>

#include "colour/Color.h"
#include "components/TObject.h"
#include "text/AnsiString.h"

class QFont;
class QKeyEvent;
class QWidget;
class TControl;
class TMainMenu;
class FormWindow;

// A top-level window: a menu bar above a client area in which controls stand
// at fixed positions. The form owns its components. Menu shortcuts are matched
// on the key-down for the whole window, before the focused control sees it.
class TForm : public TComponent {
public:
    TForm(std::string name, TComponent* owner);
    ~TForm() override;

    QWidget* Widget() const;  // the window
    QWidget* Client() const;  // where the controls stand

    // Creates a component owned by the form; controls stand in the client area.
    template <typename Component>
    Component* Create(std::string name) {
        std::unique_ptr<Component> component;
        if constexpr (std::is_constructible_v<Component, std::string, QWidget*>) {
            component = std::make_unique<Component>(std::move(name), Client());
        } else {
            component = std::make_unique<Component>(std::move(name));
        }
        Component* created = component.get();
        components_.push_back(std::move(component));
        return created;
    }

    void SetCaption(const AnsiString& caption);
    // The outer size as the classic frame measures it: 4-pixel borders, an
    // 18-pixel caption and a 20-pixel menu bar around the client area.
    void SetOuterSize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }
    int ClientWidth() const;
    int ClientHeight() const;
    void SetColor(TColor color);
    void SetFont(const QFont& font);
    void SetMenu(TMainMenu* menu);
    TMainMenu* Menu() const { return menu_; }

    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    // Shows the window, centred on the primary screen the first time.
    void Show();
    void Close();

    // Orders Tab through the controls by their TabOrder.
    void ApplyTabOrder();
    TControl* FirstTabStop() const;

private:
    friend class FormWindow;
    bool HandleShortCut(const QKeyEvent& key);
    void ResizeToClient();

    std::vector<std::unique_ptr<TComponent>> components_;
    // Declared after the components so that it goes first: no widget signal
    // reaches a component that is already gone.
    std::unique_ptr<FormWindow> window_;
    TMainMenu* menu_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool visible_ = false;
    bool centred_ = false;
};
