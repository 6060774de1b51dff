#pragma once

#include <string>
#include <string_view>

// UTF-8 to UTF-16 with the rules the Linux build gets from iconv: every
// sequence that is not well-formed (overlong, a surrogate, above U+10FFFF,
// cut off) becomes one U+FFFD, covering its lead byte and the continuation
// bytes that follow it up to the length the lead byte announces.
std::u16string DecodeUtf8(std::string_view utf8);
