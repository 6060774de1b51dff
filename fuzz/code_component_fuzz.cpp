// CodeComponent reads a pair only when every byte of it is a hex digit, always
// in 0..255; a colour's code reads back as the colour.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "colour/Color.h"
#include "colour/ColorCode.h"

namespace {

bool IsHexDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The same rule written the slow way: strtol over the pair when it is all digits.
Component Reference(const std::string& text, int position) {
    if (position < 1 || static_cast<std::size_t>(position) > text.size())
        return 0;
    const std::string pair = text.substr(static_cast<std::size_t>(position - 1), 2);
    for (const char c : pair) {
        if (!IsHexDigit(static_cast<unsigned char>(c)))
            return 0;
    }
    return static_cast<Component>(std::strtol(pair.c_str(), nullptr, 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int position = 0; position <= static_cast<int>(size) + 2; ++position) {
        const Component value = CodeComponent(text, position);
        if (value < 0 || value > 255 || value != Reference(text, position))
            std::abort();
    }
    if (size >= 4) {
        TColor color = 0;
        for (int i = 0; i < 4; ++i)
            color = (color << 8) | data[i];
        const AnsiString code = ColorToCode(color);
        if (code.size() != 7 || code[0] != '#')
            std::abort();
        const TColor low = color & 0xFFFFFF;
        if (CodeToColor(ColorToCode(low)) != low)
            std::abort();
    }
    return 0;
}
