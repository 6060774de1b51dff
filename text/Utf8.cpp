/*
 * Converts between UTF-8 and UTF-16 in one pass, a character at a time, putting U+FFFD where the
 * input is malformed. Towards UTF-16, DecodeOne judges the start of the remaining bytes; when it
 * reports length 0, MalformedLength says how many to drop. Both paths consume at least one byte,
 * so the loop ends. Towards UTF-8, surrogate pairs are joined first and AppendUtf8 writes the
 * resulting code point.
 */
#include "text/Utf8.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length a lead byte announces, or 1 for a byte that starts no sequence.
std::size_t AnnouncedLength(unsigned char lead) {
    // 0xC0 and 0xC1 could only start overlong forms, and 0xF5 upwards would pass U+10FFFF, so they
    // count as 1, like a stray continuation byte.
    return lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
}

// The bytes a malformed sequence at the start of `rest` spans: its lead and
// the continuation bytes that follow it, up to the length the lead announces.
std::size_t MalformedLength(std::string_view rest) {
    const std::size_t length = AnnouncedLength(static_cast<unsigned char>(rest[0]));
    std::size_t i = 1;
    // For E3 81 41 the lead announces 3, 81 continues it and 41 does not: the span is 2, and "A"
    // is decoded next as itself.
    while (i < length && i < rest.size() && IsContinuation(static_cast<unsigned char>(rest[i]))) {
        ++i;
    }
    return i;
}

// The code point of a well-formed sequence at the start of `rest` and its
// length, or a length of 0 when the sequence there is malformed.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
};
Decoded DecodeOne(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    const std::size_t length = AnnouncedLength(lead);
    // ASCII has returned already, so a length of 1 here means a byte that starts no sequence.
    if (length == 1 || rest.size() < length) {
        return {0, 0};
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E3 81 82
    // gives 0x3, then 0xC1, then 0x3042.
    char32_t codePoint = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(rest[i]);
        if (!IsContinuation(byte)) {
            return {0, 0};
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    // Indexed by length, the smallest code point that needs that many bytes: E0 80 80 decodes to
    // 0, below 0x800, and is refused.
    constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool overlong = codePoint < kShortest[length];
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (overlong || surrogate || codePoint > 0x10FFFF) {
        return {0, 0};
    }
    return {codePoint, length};
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::u16string Utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    // Enough for any input, since no sequence yields more units than it has bytes.
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Decoded decoded = DecodeOne(utf8);
        if (decoded.length == 0) {
            out += kReplacement;
            utf8.remove_prefix(MalformedLength(utf8));
            continue;
        }
        if (decoded.codePoint < 0x10000) {
            out += static_cast<char16_t>(decoded.codePoint);
        } else {
            // U+1F600 leaves the offset 0xF600, whose upper ten bits make 0xD83D and lower ten
            // 0xDE00.
            const char32_t offset = decoded.codePoint - 0x10000;
            out += static_cast<char16_t>(0xD800 + (offset >> 10));
            out += static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
        utf8.remove_prefix(decoded.length);
    }
    return out;
}

std::string Utf8FromUtf16(std::u16string_view utf16) {
    std::string out;
    // A single unit needs at most three bytes, and a pair needs four for its two units.
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (high || low) {
            // Only this unit is consumed, so whatever follows a lone high surrogate is still
            // converted.
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}
