// DecimalComponent reads like atol but wraps modulo 2^32; decimal text reads back.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "colour/DecimalComponent.h"

namespace {

// The same rule in 64 bits, reduced modulo 2^32 digit by digit.
Component Reference(const std::string& text) {
    std::size_t i = 0;
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    // At most one sign is taken: "--5" stops at the second and gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Reducing at each digit keeps the product within 64 bits however long the text is:
        // "4294967297" gives 1.
        value = (value * 10 + static_cast<std::uint64_t>(text[i] - '0')) % (std::uint64_t{1} << 32);
    }
    // "-1" becomes 4294967295; "-0" becomes 2^32, which the cast brings back to 0.
    const auto low =
        static_cast<std::uint32_t>(negative ? (std::uint64_t{1} << 32) - value : value);
    return static_cast<Component>(low);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (DecimalComponent(text) != Reference(text))
        std::abort();
    if (size >= 4) {
        // Any four bytes serve as a value, negative ones included.
        Component value;
        std::memcpy(&value, data, 4);
        if (DecimalComponent(DecimalText(value)) != value)
            std::abort();
    }
    return 0;
}
