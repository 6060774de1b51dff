#include <gtest/gtest.h>

#include <random>

#include "colour/Color.h"
#include "colour/ColorCode.h"
#include "colour/CopyCaption.h"
#include "colour/SwatchDescription.h"

namespace {

TEST(ColorToCode, WritesRedFirstInUpperCase) {
    const std::pair<TColor, const char*> cases[] = {
        {0x00000000, "#000000"}, {0x00FFFFFF, "#FFFFFF"}, {0x00C3B2A1, "#A1B2C3"},
        {0x000000FF, "#FF0000"}, {0x00FF0000, "#0000FF"},
        // A non-zero top byte lengthens the hex text; the pairs shift with it.
        {0xFFFFFFFF, "#FFFFFF"}, {0x01ABCDEF, "#DEBC1A"}, {0x12345678, "#563412"},
    };
    for (const auto& [color, code] : cases) {
        EXPECT_EQ(ColorToCode(color), code) << std::hex << color;
    }
}

TEST(CodeComponent, ReadsAPairOnlyWhenEveryByteIsADigit) {
    struct Case {
        AnsiString text;
        int position;
        Component expected;
    };
    const Case cases[] = {
        {"#A1b2C3", 2, 0xA1},  {"#A1b2C3", 4, 0xB2},  {"#A1b2C3", 6, 0xC3},
        {"#ffFFfF", 4, 0xFF},  {"#12345", 6, 5},      // one digit is enough
        {"#1234", 6, 0},       {"", 2, 0},            // nothing left to read
        {"#G10000", 2, 0},     {"#1G0000", 2, 0},     {"# 10000", 2, 0},
        {"#1 0000", 2, 0},     {"#-10000", 2, 0},     {"#+10000", 2, 0},
        {"x123456", 2, 0x12},  {"x123456", 4, 0x34},  {"x123456", 6, 0x56},
        {"#123456789", 6, 0x56},                      // bytes after the seventh are ignored
        // Double-byte characters: a lead byte is never a digit, a trail byte
        // in A-F / a-f is the hex letter of its byte.
        {"#\x83\x41" "0000", 2, 0},  {"##\x83\x41" "000", 4, 0xA0},
        {"##\x83\x62" "000", 4, 0xB0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeComponent(c.text, c.position), c.expected)
            << '"' << c.text << "\" at " << c.position;
    }
}

TEST(ColorCode, EveryColourSurvivesItsCode) {
    std::mt19937 random(1234);
    for (int i = 0; i < 100000; ++i) {
        const TColor color = random() & 0xFFFFFF;
        const AnsiString code = ColorToCode(color);
        ASSERT_EQ(code.size(), 7u);
        ASSERT_EQ(CodeToColor(code), color) << code;
    }
}

TEST(CodeToColor, PacksThePairsAtBytesTwoFourAndSix) {
    const std::pair<AnsiString, TColor> cases[] = {
        {"#A1B2C3", 0x00C3B2A1}, {"#a1b2c3", 0x00C3B2A1}, {"#FFFFFF", 0x00FFFFFF},
        {"x123456", 0x00563412},                   // the first byte is never read
        {"#12 456", 0x00560012},                   // a pair with a space in it is 0
        {"#1234567890", 0x00563412},               // bytes after the seventh are ignored
        {"#12345", 0x00053412}, {"#", 0}, {"", 0}, // a short code reads what it has
        {"#\x82\xA0" "3456", 0x00563400},          // a double-byte character is no number
    };
    for (const auto& [code, color] : cases) {
        EXPECT_EQ(CodeToColor(code), color) << '"' << code << '"';
    }
}

TEST(CodeIsComplete, NeedsMoreThanSixBytes) {
    EXPECT_FALSE(CodeIsComplete(""));
    EXPECT_FALSE(CodeIsComplete("#A1B2C"));
    EXPECT_TRUE(CodeIsComplete("#A1B2C3"));
    EXPECT_TRUE(CodeIsComplete("#\x82\xA0\x82\xA0" "C3"));  // bytes, not characters
}

TEST(PackColor, KeepsTheLowEightBitsOfEachComponent) {
    EXPECT_EQ(PackColor(300, -20, 256), PackColor(44, 236, 0));
    EXPECT_EQ(PackColor(-5, 0, 0), 251u);
    EXPECT_EQ(PackColor(0xA1, 0xB2, 0xC3), 0x00C3B2A1u);
}

TEST(CopyCaption, QuotesTheCodeAfterAFullWidthSpace) {
    EXPECT_EQ(CopyCaption("#FF0000"),
              "\x83\x52\x83\x73\x81\x5B"  // コピー
              "\x81\x40"                  // full-width space
              "\x81\x79#FF0000\x81\x7A");
}

TEST(SwatchDescription, GivesTheCodeAndTheThreeComponentsRedFirst) {
    const std::pair<TColor, const char*> cases[] = {
        {0x00000000, "#000000 (R)0 (G)0 (B)0"},
        {0x00FFFFFF, "#FFFFFF (R)255 (G)255 (B)255"},
        {0x000080FF, "#FF8000 (R)255 (G)128 (B)0"},
        {0x00C3B2A1, "#A1B2C3 (R)161 (G)178 (B)195"},
        {0xFF0080FF, "#FF8000 (R)255 (G)128 (B)0"},  // a top byte is no part of a painted colour
    };
    for (const auto& [color, description] : cases) {
        EXPECT_EQ(SwatchDescription(color), description) << std::hex << color;
    }
}

}  // namespace
