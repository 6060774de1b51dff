#pragma once

#include "colour/Color.h"
#include "text/AnsiString.h"

// The leading decimal number of `text`, read as the C library's atol reads it
// (white space, one sign, digits, no digits giving 0) except that it never
// clamps: the value wraps modulo 2^32, as the original 32-bit atol did.
Component DecimalComponent(const AnsiString& text);

// Plain decimal digits, "-" before a negative value, no leading zeros.
AnsiString DecimalText(Component component);
