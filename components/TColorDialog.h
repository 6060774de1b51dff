#pragma once

#include <array>

#include "colour/Color.h"
#include "components/TObject.h"

class TForm;

// The colour chooser. It opens fully expanded with the current colour chosen,
// and keeps sixteen custom colours for the run, taken over from the dialog
// only when the user confirms it.
class TColorDialog final : public TComponent {
public:
    explicit TColorDialog(std::string name);

    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    const std::array<TColor, 16>& CustomColors() const { return customColors_; }

    // Runs the dialog modally over `owner`'s window; true when the user confirmed it.
    bool Execute(const TForm* owner);

private:
    TColor color_ = clBlack;
    std::array<TColor, 16> customColors_;
};
