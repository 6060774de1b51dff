/*
 * Passes each string's length along with its data, so the QString is not cut at an embedded null.
 */
#include "components/qt/QtText.h"

#include "text/Cp932.h"

QString ToQString(const AnsiString& text) {
    const std::u16string utf16 = AnsiToUtf16(text);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

AnsiString FromQString(const QString& text) {
    return AnsiFromUtf16(
        {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())});
}
