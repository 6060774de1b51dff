#include "text/AnsiString.h"

bool IsCp932LeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

AnsiString LastCharacter(const AnsiString& text) {
    // Character boundaries are only known from the start of the text.
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        start = i;
        const bool doubleByte = IsCp932LeadByte(static_cast<unsigned char>(text[i]));
        i += (doubleByte && i + 1 < text.size()) ? 2 : 1;
    }
    return text.substr(start);
}
