#pragma once

#include <string>
#include <string_view>

#include "text/AnsiString.h"

// Conversions between CP932 and Unicode. Characters that CP932 cannot hold
// become "?", as in an ANSI edit control; malformed input never stops a
// conversion: a refused UTF-8 or UTF-16 sequence becomes "?", and a CP932 byte
// that starts no valid character becomes U+FFFD.

// The crossing to and from the platform's own Unicode, UTF-16: each platform
// implements this pair with its own converter.
AnsiString AnsiFromUtf16(std::u16string_view utf16);
std::u16string AnsiToUtf16(std::string_view ansi);

// The same for UTF-8 (the program's source texts, what other programs send),
// by way of UTF-16.
AnsiString AnsiFromUtf8(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);
