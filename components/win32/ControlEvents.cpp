/*
 * Sorts a control's notifications and colour requests by its dynamic type: edit fields go to their
 * own functions, a button's click becomes Click, and labels are coloured here.
 */
#include "components/win32/ControlEvents.h"

#include "components/TButton.h"
#include "components/TEdit.h"
#include "components/TLabel.h"
#include "components/win32/Colors.h"

void ControlCommand(TControl& control, WORD notification) {
    if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        EditCommand(*edit, notification);
    } else if (auto* button = dynamic_cast<TButton*>(&control)) {
        if (notification == BN_CLICKED) {
            button->Click();
        }
    }
}

HBRUSH ControlColors(TControl& control, HDC dc, TColor formColor) {
    if (auto* edit = dynamic_cast<TEdit*>(&control)) {
        return EditColors(*edit, dc);
    }
    if (dynamic_cast<TLabel*>(&control) != nullptr) {
        // A label stands on the form's face in its font's colour.
        SetTextColor(dc, PaintedColor(control.Font().Color));
        SetBkMode(dc, TRANSPARENT);
        // Shared by all labels and kept between calls, because Windows uses the returned brush
        // after this function has ended.
        static ColorBrush face;
        return face.For(formColor);
    }
    return nullptr;
}

unsigned HeldShiftState() {
    unsigned shift = 0;
    // GetKeyState sets the high bit of its SHORT while the key is down, which makes the value
    // negative.
    if (GetKeyState(VK_SHIFT) < 0)
        shift |= ssShift;
    if (GetKeyState(VK_MENU) < 0)
        shift |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0)
        shift |= ssCtrl;
    return shift;
}
