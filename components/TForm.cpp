/*
 * Keeps a form's outer size, derives the client size from it, and answers keyboard questions from
 * the form's components and menu. A new size and a new menu both end in ResizeToClient, which
 * carries them to the platform's window.
 */
#include "components/TForm.h"

#include <algorithm>

#include "components/TMenu.h"

namespace {
// Classic window metrics at 96 dpi, in which the layout gives its outer size.
constexpr int kFrame = 4;
constexpr int kCaption = 18;
constexpr int kMenuBar = 20;
}  // namespace

void TForm::SetOuterSize(int width, int height) {
    width_ = width;
    height_ = height;
    ResizeToClient();
}

int TForm::ClientWidth() const {
    return width_ - 2 * kFrame;
}
int TForm::ClientHeight() const {
    // The menu bar is taken off whether or not a menu is set: an outer height of 300 leaves 300 -
    // 8 - 18 - 20 = 254.
    return height_ - 2 * kFrame - kCaption - kMenuBar;
}

void TForm::SetMenu(TMainMenu* menu) {
    menu_ = menu;
    AttachMenu();
    ResizeToClient();
}

std::vector<TControl*> TForm::ControlsInTabOrder() const {
    std::vector<TControl*> controls;
    for (const auto& component : components_) {
        auto* control = dynamic_cast<TControl*>(component.get());
        if (control != nullptr && control->TabOrder() >= 0) {
            controls.push_back(control);
        }
    }
    // Stable, so controls with equal TabOrder keep their order of creation.
    std::stable_sort(controls.begin(), controls.end(),
                     [](TControl* a, TControl* b) { return a->TabOrder() < b->TabOrder(); });
    return controls;
}

TControl* TForm::FirstTabStop() const {
    for (TControl* control : ControlsInTabOrder()) {
        if (control->TabStop() && control->Visible() && control->Enabled()) {
            return control;
        }
    }
    return nullptr;
}

bool TForm::HandleShortCut(const std::vector<TShortCut>& codes) {
    if (menu_ == nullptr) {
        return false;
    }
    // The order of the codes decides: an earlier code wins wherever its item stands.
    for (const TShortCut code : codes) {
        if (TMenuItem* item = menu_->FindShortCut(code)) {
            item->Click();
            return true;  // a matched key-down goes no further
        }
    }
    return false;
}
