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

// The colour a code names: its pairs at bytes 2, 4 and 6 as CodeComponent
// reads them, so "#A1B2C3" gives 0x00C3B2A1 and a pair that is no number gives 0.
TColor CodeToColor(const AnsiString& code);

// True once a code field holds more than the six bytes that "#RRGGB" fills:
// only then does its text apply as a colour.
bool CodeIsComplete(const AnsiString& code);
