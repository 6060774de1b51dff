#include "text/win32/Utf8Decoder.h"

namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The well-formed sequence at the start of `rest`: its length and code point,
// or length 0 where there is none.
struct Decoded {
    std::size_t length = 0;
    char32_t codePoint = 0;
};

Decoded DecodeOne(std::string_view rest) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    const unsigned char lead = at(0);
    if (lead < 0x80) {
        return {1, lead};
    }
    std::size_t length;
    char32_t codePoint;
    // The second byte's range rules out overlong forms, surrogates and values above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {};
    }
    if (rest.size() < length || at(1) < low || at(1) > high) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(at(i))) {
            return {};
        }
        codePoint = (codePoint << 6) | (at(i) & 0x3F);
    }
    return {length, codePoint};
}

// As much as one refused sequence covers: the lead byte and the continuation
// bytes after it, up to the length the lead byte announces.
std::size_t RefusedLength(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    std::size_t i = 1;
    while (i < length && i < rest.size() && IsContinuation(static_cast<unsigned char>(rest[i]))) {
        ++i;
    }
    return i;
}

}  // namespace

std::u16string DecodeUtf8(std::string_view utf8) {
    std::u16string result;
    result.reserve(utf8.size());
    while (!utf8.empty()) {
        const Decoded decoded = DecodeOne(utf8);
        if (decoded.length == 0) {
            result += u'\uFFFD';
            utf8.remove_prefix(RefusedLength(utf8));
            continue;
        }
        if (decoded.codePoint >= 0x10000) {
            const char32_t offset = decoded.codePoint - 0x10000;
            result += static_cast<char16_t>(0xD800 + (offset >> 10));
            result += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        } else {
            result += static_cast<char16_t>(decoded.codePoint);
        }
        utf8.remove_prefix(decoded.length);
    }
    return result;
}
