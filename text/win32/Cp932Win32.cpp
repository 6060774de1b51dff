#include <windows.h>

#include <string>
#include <string_view>

#include "text/AnsiString.h"
#include "text/Cp932.h"

// The CP932 crossing through Windows' own code page 932 tables (Windows),
// with the same results as the iconv one of the Linux build: a character CP932 cannot hold
// becomes "?", a CP932 byte that starts no character becomes U+FFFD, and
// nothing malformed stops a conversion.

namespace {

constexpr UINT kCp932 = 932;

// Neither a character of its own nor the lead byte of one. Windows' table
// gives 0x80, 0xA0 and 0xFD to 0xFF characters of their own (U+0080 and
// private-use ones) that iconv's CP932 does not know.
bool StartsNoCharacter(unsigned char byte) {
    return byte == 0x80 || byte == 0xA0 || byte >= 0xFD;
}

bool IsTrailByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Converts bytes that Windows accepts whole; false when it refuses one of them.
bool DecodeCp932(std::string_view ansi, std::u16string& out) {
    if (ansi.empty()) {
        return true;
    }
    const int size = static_cast<int>(ansi.size());
    const int length =
        MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(length));
    MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, ansi.data(), size,
                        reinterpret_cast<wchar_t*>(out.data() + start), length);
    return true;
}

// The length of the character at the start of `rest` by its bytes' shape
// (1 or 2), or 0 when it starts no character.
std::size_t CharacterLength(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    if (StartsNoCharacter(lead)) {
        return 0;
    }
    if (!IsCp932LeadByte(lead)) {
        return 1;
    }
    return rest.size() >= 2 && IsTrailByte(static_cast<unsigned char>(rest[1])) ? 2 : 0;
}

}  // namespace

std::u16string AnsiToUtf16(std::string_view ansi) {
    std::u16string result;
    result.reserve(ansi.size());
    while (!ansi.empty()) {
        // The longest run of well-shaped characters goes to Windows at once;
        // only a run it refuses is taken a character at a time.
        std::size_t run = 0;
        while (run < ansi.size()) {
            const std::size_t length = CharacterLength(ansi.substr(run));
            if (length == 0)
                break;
            run += length;
        }
        if (!DecodeCp932(ansi.substr(0, run), result)) {
            for (std::size_t i = 0; i < run;) {
                const std::size_t length = CharacterLength(ansi.substr(i));
                if (DecodeCp932(ansi.substr(i, length), result)) {
                    i += length;
                } else {
                    result += u'\uFFFD';
                    ++i;  // its second byte may start a character of its own
                }
            }
        }
        ansi.remove_prefix(run);
        if (!ansi.empty() && CharacterLength(ansi) == 0) {
            result += u'\uFFFD';
            ansi.remove_prefix(1);
        }
    }
    return result;
}

AnsiString AnsiFromUtf16(std::u16string_view utf16) {
    // CP932 holds no character beyond the BMP: a surrogate pair is one "?",
    // as is a lone surrogate, before Windows sees the text.
    std::wstring text;
    text.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            const bool pair = unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
                              utf16[i + 1] <= 0xDFFF;
            i += pair ? 1 : 0;
            text += L'?';
        } else {
            text += static_cast<wchar_t>(unit);
        }
    }
    if (text.empty()) {
        return {};
    }
    // No best fit: "é" is "?", not "e", as iconv gives it.
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr,
                                           0, "?", nullptr);
    AnsiString result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, text.data(), size, result.data(), length, "?",
                        nullptr);
    return result;
}
