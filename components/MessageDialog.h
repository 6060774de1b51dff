#pragma once

#include "text/AnsiString.h"

class QDialog;

// The application's own message box: the application title as caption, no
// icon, the text word-wrapped at half the screen width at most, one OK button
// that answers Enter and Esc, centred on the screen. Runs modally.
void ShowMessageDialog(const AnsiString& text);

// Called with the dialog once it is on screen (tests read and close it).
void SetMessageDialogObserver(void (*observer)(QDialog& dialog));
