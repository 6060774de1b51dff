#include "components/TColorDialog.h"

TColorDialog::TColorDialog(std::string name) : TComponent(std::move(name)) {
    customColors_.fill(clWhite);  // what an empty slot shows
}
