#pragma once

#include <chrono>
#include <functional>

#include "colour/Color.h"
#include "components/SystemColors.h"
#include "components/TControl.h"
#include "text/AnsiString.h"

// A single-line edit field. Its setters guard unchanged values: SetText with
// the bytes the field already holds does nothing, and a different text runs
// OnChange once, inside the setter, before it returns; SetColor with the
// present colour does nothing and repaints nothing.
class TEdit final : public TWinControl {
public:
    TEdit(std::string name, TWinControl* parent);

    AnsiString Text() const;
    void SetText(const AnsiString& text);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);

    // A sunken three-dimensional edge, or a flat one-pixel border.
    void SetCtl3D(bool ctl3D);

    // Shows the field to assistive technology as a picture of the colour it
    // paints, described by `describe` of that colour when asked. A change of
    // colour is told at once when `noticeInterval` is zero, else at most once
    // per interval (the last change always told). Called before the field is
    // given a text: some platforms keep the presentation they made first.
    void ShowAsPicture(std::function<AnsiString(TColor)> describe,
                       std::chrono::milliseconds noticeInterval);

    void SelectAll();
    void CopyToClipboard();
    void PasteFromClipboard();  // text only; nothing happens when the clipboard holds none
    void MoveCaretToEnd();      // nothing selected

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TKeyEvent OnKeyUp;

private:
    // The platform's side of the setters, once the value has changed.
    void WriteText(const AnsiString& text);
    void ColorChanged();
    void FontColorChanged();

    TColor color_ = clWindow;
    TColor fontColor_ = clWindowText;
};
