#pragma once

#include "colour/Color.h"
#include "text/AnsiString.h"

// "#RRGGBB", upper case. The pairs are taken from the colour's hexadecimal text
// (at least six digits) at bytes 5, 3 and 1, so a value with a non-zero top byte
// yields other digits of its longer text: 0xFFFFFFFF gives "#FFFFFF".
AnsiString ColorToCode(TColor color);

// The component whose two hexadecimal digits stand at byte `position` (counted
// from 1; red 2, green 4, blue 6). Either case is accepted and one digit is
// enough, but any byte of the pair that is no digit makes the whole pair 0.
Component CodeComponent(const AnsiString& text, int position);
