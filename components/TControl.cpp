/*
 * Finds a font by recursing through parents to the first one set.
 */
#include "components/TControl.h"

TFont TControl::Font() const {
    if (font_) {
        return *font_;
    }
    return parent_ != nullptr ? parent_->Font() : TFont{};
}

void TControl::SetFont(const TFont& font) {
    font_ = font;
    FontChanged();
}
