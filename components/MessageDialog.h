#pragma once

#include "text/AnsiString.h"

// The application's own message box: the application title as caption, no
// icon, the text word-wrapped at half the screen width at most, one OK button
// that answers Enter and Esc, centred on the screen. Runs modally.
void ShowMessageDialog(const AnsiString& text);
