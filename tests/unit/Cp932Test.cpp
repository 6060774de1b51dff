#include <gtest/gtest.h>

#include "text/AnsiString.h"
#include "text/Cp932.h"

namespace {

TEST(Cp932, RoundTripsJapaneseTextAsTheExpectedBytes) {
    struct Case {
        const char* utf8;
        const char* cp932;
    };
    const Case cases[] = {
        {"#A1B2C3", "#A1B2C3"},
        {"　", "\x81\x40"},                                     // ideographic space
        {"コピー", "\x83\x52\x83\x73\x81\x5B"},                 // full-width katakana
        {"Webｶﾗｰ", "Web\xB6\xD7\xB0"},                          // half-width stays single-byte
        {"【】", "\x81\x79\x81\x7A"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiFromUtf8(c.utf8), c.cp932) << c.utf8;
        EXPECT_EQ(AnsiToUtf8(c.cp932), c.utf8) << c.utf8;
        EXPECT_EQ(AnsiFromUtf16(AnsiToUtf16(c.cp932)), c.cp932) << c.utf8;
    }
}

TEST(Cp932, CharactersItCannotHoldBecomeQuestionMarks) {
    EXPECT_EQ(AnsiFromUtf8("a😀b"), "a?b");          // one character, one mark
    EXPECT_EQ(AnsiFromUtf8("é€"), "??");
    EXPECT_EQ(AnsiFromUtf16(u"x\U0001F600y"), "x?y");  // a surrogate pair is one character
}

TEST(Cp932, MalformedInputIsReplacedAndConversionGoesOn) {
    EXPECT_EQ(AnsiFromUtf8("a\xFF" "b\xC3"), "a?b?");         // bad byte, then a cut-off sequence
    EXPECT_EQ(AnsiFromUtf8("\xE3\x82" "A"), "?A");             // truncated three-byte sequence
    // Forms that decode to no character, one mark each: overlong, a surrogate, past U+10FFFF.
    EXPECT_EQ(AnsiFromUtf8("\xC0\xAF"), "??");
    EXPECT_EQ(AnsiFromUtf8("\xE0\x80\xAF" "A"), "?A");
    EXPECT_EQ(AnsiFromUtf8("\xED\xA0\x80" "A"), "?A");
    EXPECT_EQ(AnsiFromUtf8("\xF4\x90\x80\x80" "A"), "?A");
    EXPECT_EQ(AnsiFromUtf16(std::u16string(u"a") + char16_t(0xD800) + u"b"), "a?b");  // lone surrogate
    EXPECT_EQ(AnsiToUtf8("A\x80" "B"), "A\xEF\xBF\xBD" "B");   // 0x80 starts no character
    EXPECT_EQ(AnsiToUtf8("A\x83"), "A\xEF\xBF\xBD");           // lead byte with no trail
    EXPECT_EQ(AnsiToUtf16("\xFF"), u"\uFFFD");
}

TEST(Cp932, EmbeddedNulAndLongTextsConvertWhole) {
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(AnsiFromUtf8(withNul), withNul);
    std::string big;
    for (int i = 0; i < 100000; ++i) big += "あ";
    EXPECT_EQ(AnsiFromUtf8(big).size(), 200000u);
}

TEST(Cp932, LastCharacterRespectsDoubleByteBoundaries) {
    EXPECT_EQ(LastCharacter(""), "");
    EXPECT_EQ(LastCharacter("ab"), "b");
    EXPECT_EQ(LastCharacter("a\x83\x41"), "\x83\x41");      // trail byte 'A' belongs to the pair
    EXPECT_EQ(LastCharacter("\x83\x41\x41"), "A");
    EXPECT_EQ(LastCharacter("a\x83"), "\x83");              // a lone lead byte at the end
}

}  // namespace
