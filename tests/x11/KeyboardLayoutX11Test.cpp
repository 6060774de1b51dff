// Shortcuts on other keyboard layouts: physical keys pressed through XTest
// after the layout is switched with setxkbmap.

#include <gtest/gtest.h>

#include "KulvetWindow.h"
#include "XvfbServer.h"

namespace {

using namespace std::chrono_literals;

// X keycodes (evdev) and what a US layout types on them.
constexpr std::uint8_t kCtrl = 37, kAltGr = 108;
constexpr std::uint8_t kQ = 24, kW = 25, kC = 54, k8 = 17;
constexpr std::uint8_t kUsBracketLeft = 34, kUsBracketRight = 35, kBackslash = 51;

constexpr TColor kStart = 0x00E0E0E0;
constexpr TColor kBrighter = 0x00E8E8E8;
constexpr TColor kDarker = 0x00D8D8D8;
constexpr TColor kWeb = 0x00CCCCCC;

struct LayoutCase {
    const char* layout;
    const char* keys;  // what the case presses, for the report
    std::vector<std::uint8_t> keycodes;
    TColor expected;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.layout << ": " << c.keys;
}

class ShortcutsOnALayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(ShortcutsOnALayout, ActOnTheKeyTheyName) {
    const LayoutCase& c = GetParam();
    XvfbServer server(640, 480, 24);
    KulvetWindow kulvet(server.Display());
    kulvet.TypeCode("#E0E0E0");
    ASSERT_EQ(kulvet.SwatchBecomes(kStart), kStart);
    kulvet.Run(std::string("setxkbmap ") + c.layout);
    std::this_thread::sleep_for(500ms);

    kulvet.Client().PressKeycodes(c.keycodes);
    if (c.expected == kStart) {
        std::this_thread::sleep_for(500ms);  // time for a wrong command to show
    }
    EXPECT_EQ(kulvet.SwatchBecomes(c.expected), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ShortcutsOnALayout,
    testing::Values(
        // Russian has no Latin letters and no brackets: the US keys stand in.
        LayoutCase{"ru", "Ctrl + the US [ key", {kCtrl, kUsBracketLeft}, kBrighter},
        LayoutCase{"ru", "Ctrl + the US ] key", {kCtrl, kUsBracketRight}, kDarker},
        LayoutCase{"ru", "Ctrl + the US W key", {kCtrl, kW}, kWeb},
        // German types "[" with AltGr+8; its key in the US bracket's place is ü.
        LayoutCase{"de", "Ctrl + AltGr + 8", {kCtrl, kAltGr, k8}, kBrighter},
        LayoutCase{"de", "Ctrl + ü", {kCtrl, kUsBracketLeft}, kStart},
        // Japanese has "[" where US has "]", and "]" on the key beside it.
        LayoutCase{"jp", "Ctrl + [", {kCtrl, kUsBracketRight}, kBrighter},
        LayoutCase{"jp", "Ctrl + ]", {kCtrl, kBackslash}, kDarker},
        LayoutCase{"jp", "Ctrl + @", {kCtrl, kUsBracketLeft}, kStart}),
    [](const testing::TestParamInfo<LayoutCase>& info) {
        return std::string(info.param.layout) + "_" + std::to_string(info.index);
    });

TEST(ShortcutsOnRussian, CopyAndExitByTheUsLetterKeys) {
    XvfbServer server(640, 480, 24);
    KulvetWindow kulvet(server.Display());
    kulvet.TypeCode("#123456");
    kulvet.Run("setxkbmap ru");
    std::this_thread::sleep_for(500ms);
    kulvet.Client().PressKeycodes({kCtrl, kC});
    EXPECT_EQ(kulvet.ClipboardBecomes("#123456"), "#123456");
    kulvet.Client().PressKeycodes({kCtrl, kQ});
    EXPECT_EQ(kulvet.Process().WaitForExit(10), 0);
}

}  // namespace
