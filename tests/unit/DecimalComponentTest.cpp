/*
 * Checks the path from decimal text to a packed colour: text is read as a component that wraps at
 * 32 bits, is adjusted if asked, then cut to eight bits with red in the lowest byte. The way back,
 * component to text, is checked by itself and by a round trip.
 */
#include <gtest/gtest.h>

#include <climits>

#include "colour/Adjustments.h"
#include "colour/DecimalComponent.h"

namespace {

TEST(DecimalComponent, ReadsTheLeadingNumberLikeAtolButWraps) {
    const std::pair<AnsiString, Component> cases[] = {
        {"", 0},
        {"-", 0},
        {"abc", 0},
        {"  12xy", 12},
        {"\t\n\v\f\r7", 7},
        {"\xA0" "5", 0},  // only ASCII white space is skipped
        {"300", 300},
        {"0255", 255},
        {"+42", 42},
        {"-5", -5},
        {"--5", 0},
        {"12 34", 12},
        {"4294967296", 0},                 // 2^32 wraps to 0
        {"4294967295", -1},
        {"2147483648", INT_MIN},
        {"-2147483648", INT_MIN},
        {"99999999999999999999", 1661992959},  // 10^20 - 1 modulo 2^32; a clamping atol would differ
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(DecimalComponent(text), expected) << '"' << text << '"';
    }
}

TEST(DecimalText, IsPlainDigits) {
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(255), "255");
    EXPECT_EQ(DecimalText(-5), "-5");
    // INT_MIN has no positive counterpart in an int, so its digits cannot come from simply
    // negating it.
    EXPECT_EQ(DecimalText(INT_MIN), "-2147483648");
}

TEST(DecimalComponent, ReadsBackEveryComponentItsTextWrites) {
    // The range passes 0 to 255 on both sides because neither direction clamps: sign and size must
    // survive.
    for (Component c = -300; c <= 300; ++c) {
        ASSERT_EQ(DecimalComponent(DecimalText(c)), c);
    }
}

TEST(DecimalsToColor, ReadsWrapsAndAdjustsEachComponent) {
    struct Case {
        AnsiString red, green, blue;
        ComponentAdjustment adjust;
        TColor expected;
    };
    // Adjusting comes before packing: 1000 brightened clamps to 255, while its low byte, 232,
    // would have given 240. With a null adjustment the numbers are packed as read.
    const Case cases[] = {
        {"161", "178", "195", nullptr, 0x00C3B2A1},
        {"300", "0", "-1", nullptr, 0x00FF002C},      // packed by their low eight bits
        {"", "abc", " 7x", nullptr, 0x00070000},
        {"250", "5", "0", Brighten, 0x00080DFF},       // 255, 13, 8
        {"3", "300", "-20", Darken, 0x00002400},       // 0, 292 (packed as 36), 0
        {"26", "128", "230", SnapToWebLevel, 0x00FF9933},
        {"-100", "1000", "0", Brighten, 0x0008FFA4},   // -92 packs as 164; 1000 clamps to 255
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecimalsToColor(c.red, c.green, c.blue, c.adjust), c.expected)
            << c.red << ", " << c.green << ", " << c.blue;
    }
}

}  // namespace
