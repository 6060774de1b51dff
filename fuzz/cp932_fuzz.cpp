// The CP932 conversions never crash or hang on any bytes, and valid text
// survives the round trip: after one pass through the other encoding a text
// comes back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/Cp932.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // As CP932 bytes: whatever decodes, encodes back to the same bytes.
    const std::string utf8 = AnsiToUtf8(bytes);
    const AnsiString once = AnsiFromUtf8(utf8);
    if (AnsiFromUtf8(AnsiToUtf8(once)) != once)
        std::abort();
    if (AnsiFromUtf16(AnsiToUtf16(bytes)) != once)
        std::abort();  // both Unicode forms agree

    // As UTF-8 from another program: what CP932 holds comes back as it went in.
    const AnsiString ansi = AnsiFromUtf8(bytes);
    const std::string back = AnsiToUtf8(ansi);
    if (AnsiToUtf8(AnsiFromUtf8(back)) != back)
        std::abort();
    if (ansi.size() > size)
        std::abort();  // never longer than its UTF-8
    return 0;
}
