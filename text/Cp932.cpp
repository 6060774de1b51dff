#include "text/Cp932.h"

#include "text/Utf8.h"

AnsiString AnsiFromUtf8(std::string_view utf8) {
    // A malformed sequence arrives as U+FFFD, which CP932 cannot hold: one "?".
    return AnsiFromUtf16(Utf16FromUtf8(utf8));
}

std::string AnsiToUtf8(std::string_view ansi) {
    return Utf8FromUtf16(AnsiToUtf16(ansi));
}
