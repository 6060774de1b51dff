#pragma once

#include "text/AnsiString.h"

// The text of the error box: the message, with "." added when it is not empty
// and its last character sorts above "." byte by byte.
AnsiString ErrorBoxText(const AnsiString& message);
