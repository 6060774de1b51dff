/*
 * Converts between colours and their "#RRGGBB" text. CodeToColor reads three pairs through
 * CodeComponent, which turns bad or absent digits into 0 rather than reporting an error, so
 * callers check the length with CodeIsComplete.
 */
#include "colour/ColorCode.h"

#include <algorithm>
#include <cstdio>

namespace {

int HexDigitValue(unsigned char byte) {
    if (byte >= '0' && byte <= '9') {
        return byte - '0';
    }
    if (byte >= 'A' && byte <= 'F') {
        return byte - 'A' + 10;
    }
    if (byte >= 'a' && byte <= 'f') {
        return byte - 'a' + 10;
    }
    return -1;
}

}  // namespace

AnsiString ColorToCode(TColor color) {
    char hex[9];  // six to eight digits: the pairs below always lie inside them
    std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(color));
    AnsiString code(1, '#');
    // The number prints blue first, so its pairs are taken back to front: 0x00C3B2A1 prints as
    // "00C3B2A1" without its leading zeros, "C3B2A1", and becomes "#A1B2C3".
    code.append(hex + 4, 2).append(hex + 2, 2).append(hex, 2);
    return code;
}

Component CodeComponent(const AnsiString& text, int position) {
    const std::size_t start = static_cast<std::size_t>(position - 1);
    if (position < 1 || start >= text.size()) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(2, text.size() - start);
    Component value = 0;
    for (std::size_t i = start; i < start + count; ++i) {
        const int digit = HexDigitValue(static_cast<unsigned char>(text[i]));
        if (digit < 0) {
            return 0;
        }
        value = value * 16 + digit;
    }
    return value;
}

TColor CodeToColor(const AnsiString& code) {
    return PackColor(CodeComponent(code, 2), CodeComponent(code, 4), CodeComponent(code, 6));
}

// Counts bytes only; whether they are digits is not checked.
bool CodeIsComplete(const AnsiString& code) {
    return code.size() > 6;
}
