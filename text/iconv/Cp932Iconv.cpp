// The CP932 crossing over glibc's iconv (Linux).

#include <cstring>

#include "text/Cp932.h"
#include "text/iconv/Iconv.h"

namespace {

constexpr const char* kCp932 = "CP932";
constexpr const char* kUtf16 =
    "UTF-16LE";  // char16_t in host order; x86 and ARM Linux are little-endian

// A surrogate pair is one character; a lone surrogate or any other unit is one.
std::size_t SkipUtf16(std::string_view rest) {
    if (rest.size() < 4) {
        return 2;
    }
    char16_t first;
    char16_t second;
    std::memcpy(&first, rest.data(), 2);
    std::memcpy(&second, rest.data() + 2, 2);
    const bool pair = first >= 0xD800 && first <= 0xDBFF && second >= 0xDC00 && second <= 0xDFFF;
    return pair ? 4 : 2;
}

std::size_t SkipOneByte(std::string_view) {
    return 1;
}

constexpr InvalidInputPolicy kUtf16ToAnsi{SkipUtf16, "?"};
constexpr InvalidInputPolicy kAnsiToUtf16{SkipOneByte, {"\xFD\xFF", 2}};

}  // namespace

// Descriptors carry conversion state, so each thread has its own.

AnsiString AnsiFromUtf16(std::u16string_view utf16) {
    const std::string_view bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    thread_local const IconvDescriptor descriptor(kCp932, kUtf16);
    return ConvertAll(descriptor, bytes, kUtf16ToAnsi);
}

std::u16string AnsiToUtf16(std::string_view ansi) {
    thread_local const IconvDescriptor descriptor(kUtf16, kCp932);
    const std::string bytes = ConvertAll(descriptor, ansi, kAnsiToUtf16);
    std::u16string result(bytes.size() / 2, u'\0');
    std::memcpy(result.data(), bytes.data(), result.size() * 2);
    return result;
}
