/*
 * Builds a serialized two-entry map in one byte buffer, then prints the bytes as a GVariant array.
 * The put lambdas only append, so the order of the calls is the format: a count, then each key
 * followed by its type and value.
 */
#include "KdeRestoreData.h"

#include <cstdint>
#include <cstdio>

std::string KdeRestoreData(const std::vector<std::string>& outputs,
                           const std::vector<SharedWindow>& windows, bool plasmaSix) {
    std::string bytes;
    // Most significant byte first: 258 becomes 00 00 01 02.
    const auto put32 = [&bytes](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    // The length counts bytes, not characters: "windows" writes 14. The zero high byte is right
    // for ASCII input only.
    const auto putString = [&bytes, &put32](const std::string& ascii) {  // UTF-16BE
        put32(static_cast<std::uint32_t>(2 * ascii.size()));
        for (const char c : ascii) {
            bytes += '\0';
            bytes += c;
        }
    };
    const auto putVariantHeader = [&bytes, &put32](std::uint32_t type) {
        put32(type);
        bytes += '\0';  // not null
    };
    constexpr std::uint32_t kQString = 10, kQVariantList = 9, kQStringList = 11;
    constexpr std::uint32_t kQt6UserType = 65536;
    // The number of map entries; exactly two keys must follow.
    put32(2);
    putString("windows");
    if (plasmaSix) {
        putVariantHeader(kQt6UserType);
        const std::string type = "QList<WindowRestoreInfo>";
        // A user type is followed by its name as plain bytes, not UTF-16; for these 24 characters
        // the length written is 25.
        put32(static_cast<std::uint32_t>(type.size() + 1));  // with its '\0'
        bytes += type;
        bytes += '\0';
        put32(static_cast<std::uint32_t>(windows.size()));
        for (const SharedWindow& window : windows) {
            putString("");  // application id
            putString(window.caption);
        }
    } else {
        putVariantHeader(kQStringList);
        put32(static_cast<std::uint32_t>(windows.size()));
        for (const SharedWindow& window : windows) {
            // String list elements are bare strings, whereas each element of the variant list
            // below carries its own type header.
            putString(window.id);
        }
    }
    putString("outputs");
    putVariantHeader(kQVariantList);
    put32(static_cast<std::uint32_t>(outputs.size()));
    for (const std::string& output : outputs) {
        putVariantHeader(kQString);
        putString(output);
    }
    std::string text = "<('KDE', uint32 1, <@ay [";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The longest piece, ", 0xff", takes seven bytes with its terminator.
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s0x%02x", i ? ", " : "",
                      static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
        text += hex;
    }
    return text + "]>)>";
}
