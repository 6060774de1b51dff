/*
 * Setters skip unchanged values, so change handlers that write fields back to each other stop once
 * the values agree.
 */
#include "components/TEdit.h"

void TEdit::SetText(const AnsiString& text) {
    if (text != Text()) {
        WriteText(text);
    }
}

void TEdit::SetColor(TColor color) {
    if (color != color_) {
        color_ = color;
        ColorChanged();
    }
}

void TEdit::SetFontColor(TColor color) {
    if (color != fontColor_) {
        fontColor_ = color;
        FontColorChanged();
    }
}
