#pragma once

#include "colour/Color.h"
#include "components/TControl.h"
#include "text/AnsiString.h"

class EditWidget;
class QWidget;

// A single-line edit field. Its setters guard unchanged values: SetText with
// the bytes the field already holds does nothing, and a different text runs
// OnChange once, inside the setter, before it returns; SetColor with the
// present colour does nothing and repaints nothing.
class TEdit final : public TWidgetControl<EditWidget> {
public:
    TEdit(std::string name, QWidget* parent);

    AnsiString Text() const;
    void SetText(const AnsiString& text);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    void SetFontColor(TColor color);

    // A sunken three-dimensional edge, or a flat one-pixel border.
    void SetCtl3D(bool ctl3D);

    void SelectAll();
    void CopyToClipboard();
    void PasteFromClipboard();
    void MoveCaretToEnd();  // nothing selected

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TKeyEvent OnKeyUp;

private:
    void ApplyPalette();

    EditWidget* edit_;
    TColor color_;
    TColor fontColor_;
};
