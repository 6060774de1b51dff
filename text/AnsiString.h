#pragma once

#include <string>

// Text as the program handles it: bytes in the Japanese ANSI code page 932.
// Lengths and positions count bytes; a double-byte character counts as two.
using AnsiString = std::string;

// True for the first byte of a double-byte CP932 character.
bool IsCp932LeadByte(unsigned char byte);

// The bytes of the last whole character of `text` (one or two bytes; empty
// for an empty text). A lead byte with nothing after it counts as a character.
AnsiString LastCharacter(const AnsiString& text);
