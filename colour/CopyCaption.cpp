/*
 * Puts a text between two fixed pieces, converted on the first call and kept.
 */
#include "colour/CopyCaption.h"

#include "text/Cp932.h"

AnsiString CopyCaption(const AnsiString& text) {
    static const AnsiString prefix = AnsiFromUtf8("コピー　【");
    static const AnsiString suffix = AnsiFromUtf8("】");
    return prefix + text + suffix;
}
