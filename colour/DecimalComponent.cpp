/*
 * Reads decimal text into components and writes it back. DecimalsToColor passes each field through
 * DecimalComponent and the optional adjustment, then packs the three results.
 */
#include "colour/DecimalComponent.h"

#include <cstdint>
#include <string>

Component DecimalComponent(const AnsiString& text) {
    std::size_t i = 0;
    const auto isSpace = [](unsigned char b) { return b == ' ' || (b >= 0x09 && b <= 0x0D); };
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;  // unsigned: wrapping is defined
    // Stops at the first byte that is no digit: "12x" gives 12, an empty text 0.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<Component>(value);
}

AnsiString DecimalText(Component component) { return std::to_string(component); }

TColor DecimalsToColor(const AnsiString& red, const AnsiString& green, const AnsiString& blue,
                       ComponentAdjustment adjust) {
    const auto read = [adjust](const AnsiString& text) {
        const Component component = DecimalComponent(text);
        // The adjustment sees the full value before packing cuts it to 8 bits: 300 through
        // Brighten gives 255, but unadjusted packs as 44.
        return adjust != nullptr ? adjust(component) : component;
    };
    return PackColor(read(red), read(green), read(blue));
}
