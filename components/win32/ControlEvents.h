#pragma once

#include "components/win32/Win32.h"

class TControl;
class TEdit;

// What the form's window hands on to its controls: their notifications
// (WM_COMMAND) and their colours (WM_CTLCOLOR...). Each kind of control
// answers for itself.
void ControlCommand(TControl& control, WORD notification);
// The brush of the control's background, with `dc` set for its text; null
// to let Windows paint it.
HBRUSH ControlColors(TControl& control, HDC dc, TColor formColor);

// The modifier keys held now, as a key event reports them.
unsigned HeldShiftState();

// The edit field's side of the above (TEdit.cpp, beside the field's own state).
void EditCommand(TEdit& edit, WORD notification);
HBRUSH EditColors(TEdit& edit, HDC dc);
