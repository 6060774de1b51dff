#pragma once

#include <QString>
#include <Qt>

#include "components/ShortCut.h"

// The virtual-key code of a Qt key (0 for keys without one here), and back.
Word VirtualKeyOf(int qtKey);
int QtKeyOf(Word virtualKey);
TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers);

// The shortcut code a key press makes, or scNone.
TShortCut ShortCutOf(int qtKey, Qt::KeyboardModifiers modifiers);

// The text a menu shows for a shortcut, such as "Ctrl+C" or "F1".
QString ShortCutText(TShortCut shortCut);
