#pragma once

#include <string>
#include <string_view>

// UTF-8 to UTF-16 and back. A malformed UTF-8 sequence (a byte that starts
// none, a cut-off, overlong or surrogate form, or beyond U+10FFFF) becomes one
// U+FFFD, up to the first byte that cannot continue it; a lone surrogate in
// UTF-16 becomes U+FFFD too.
std::u16string Utf16FromUtf8(std::string_view utf8);
std::string Utf8FromUtf16(std::u16string_view utf16);
