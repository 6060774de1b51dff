#include "components/win32/WideText.h"

#include "text/Cp932.h"

// wchar_t is UTF-16 on Windows, as char16_t is.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring ToWide(const AnsiString& text) {
    const std::u16string wide = AnsiToUtf16(text);
    return {wide.begin(), wide.end()};
}

AnsiString FromWide(const std::wstring& text) {
    return AnsiFromUtf16(std::u16string(text.begin(), text.end()));
}
