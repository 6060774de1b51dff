// The component library's pure helpers, with no window and no Qt application:
// the key-code tables, the error box's text, what an edit field keeps, and how
// events are raised and their errors caught.

#include <gtest/gtest.h>

#include <QString>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/qt/Cp932Validator.h"
#include "components/Dispatch.h"
#include "components/ErrorBox.h"
#include "components/qt/QtKeys.h"

namespace {

using namespace std::string_literals;

TEST(KeyCodes, QtKeysAndVirtualKeysMapBothWays) {
    const std::pair<int, Word> cases[] = {
        {Qt::Key_A, 'A'},           {Qt::Key_Z, 'Z'},         {Qt::Key_0, '0'},
        {Qt::Key_9, '9'},           {Qt::Key_F1, VK_F1},      {Qt::Key_F24, VK_F1 + 23},
        {Qt::Key_Tab, VK_TAB},      {Qt::Key_Return, 0x0D},   {Qt::Key_Escape, 0x1B},
        {Qt::Key_Space, 0x20},      {Qt::Key_End, 0x23},      {Qt::Key_Left, 0x25},
        {Qt::Key_Delete, 0x2E},     {Qt::Key_Shift, 0x10},    {Qt::Key_Control, 0x11},
        {Qt::Key_BracketLeft, VK_OEM_4}, {Qt::Key_BracketRight, VK_OEM_6},
    };
    for (const auto& [qtKey, virtualKey] : cases) {
        EXPECT_EQ(VirtualKeyOf(qtKey), virtualKey) << std::hex << qtKey;
        EXPECT_EQ(QtKeyOf(virtualKey), qtKey) << std::hex << virtualKey;
    }
}

TEST(KeyCodes, SecondNamesOfAKeyMapOneWayAndUnknownKeysToNothing) {
    // Shifted or keypad names of a key give its virtual key; back, the first name wins.
    const std::pair<int, Word> aliases[] = {
        {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_Enter, 0x0D},
        {Qt::Key_BraceLeft, VK_OEM_4},
        {Qt::Key_BraceRight, VK_OEM_6},
    };
    for (const auto& [qtKey, virtualKey] : aliases) {
        EXPECT_EQ(VirtualKeyOf(qtKey), virtualKey) << std::hex << qtKey;
        EXPECT_NE(QtKeyOf(virtualKey), qtKey) << std::hex << virtualKey;
    }
    for (const int qtKey : {int(Qt::Key_unknown), int(Qt::Key_Eacute), int(Qt::Key_F25), 0}) {
        EXPECT_EQ(VirtualKeyOf(qtKey), 0) << std::hex << qtKey;
    }
    for (const Word virtualKey : {Word{0}, Word{0x07}, Word{VK_F1 + 24}, Word{0xFF}}) {
        EXPECT_EQ(QtKeyOf(virtualKey), 0) << std::hex << virtualKey;
    }
}

TEST(KeyCodes, ShortCutsCarryTheModifierBits) {
    struct Case {
        int qtKey;
        Qt::KeyboardModifiers modifiers;
        TShortCut shortCut;
        TShiftState shift;
    };
    const Case cases[] = {
        {Qt::Key_C, Qt::ControlModifier, scCtrl | 'C', ssCtrl},
        {Qt::Key_Q, Qt::ControlModifier, scCtrl | 'Q', ssCtrl},
        {Qt::Key_BracketLeft, Qt::ControlModifier, scCtrl | VK_OEM_4, ssCtrl},
        {Qt::Key_F1, Qt::NoModifier, VK_F1, 0},
        {Qt::Key_W, Qt::ControlModifier | Qt::AltModifier, scCtrl | scAlt | 'W', ssCtrl | ssAlt},
        {Qt::Key_S, Qt::ShiftModifier | Qt::ControlModifier, scShift | scCtrl | 'S', ssShift | ssCtrl},
        {Qt::Key_unknown, Qt::ControlModifier, scNone, ssCtrl},  // no key, no shortcut
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortCutOf(c.qtKey, c.modifiers), c.shortCut) << std::hex << c.qtKey;
        EXPECT_EQ(ShiftStateOf(c.modifiers), c.shift) << std::hex << c.qtKey;
    }
}

TEST(ErrorBoxText, AddsAFullStopByTheByteRule) {
    const std::pair<AnsiString, AnsiString> cases[] = {
        {"", ""},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},  // "!" sorts below "."
        {"Bad value", "Bad value."},
        {"Code 5", "Code 5."},
        {"\x83\x47\x83\x89\x81\x5B", "\x83\x47\x83\x89\x81\x5B."},  // a double-byte last character
        {"\x81\x42", "\x81\x42."},                                  // the full-width stop too
        {"a\x83\x2D", "a\x83\x2D."},  // its trail byte sorts below ".", its character does not
    };
    for (const auto& [message, shown] : cases) {
        EXPECT_EQ(ErrorBoxText(message), shown) << message;
    }
}

TEST(EditFieldText, KeepsWhatAnAnsiEditFieldCanHold) {
    const std::pair<std::u16string, std::string> cases[] = {
        {u"", ""},
        {u"#112233", "#112233"},
        {u"#112233\n#445566", "#112233"},  // the first line break ends the text
        {u"#112233\r\n", "#112233"},
        {u"\n#112233", ""},
        {u"#11\0" "2233"s, "#11"},  // so does a NUL
        {u"\t#112233", "\t#112233"},
        {u"色ｶﾗｰ#112233", "色ｶﾗｰ#112233"},  // Japanese, half-width included, is kept
        {u"é#11", "?#11"},                  // outside CP932: one "?" a character
        {u"#\U0001F600" "22", "#?22"},
        {u"\uFFFD" "1", "?1"},
        {u"a"s + char16_t(0xD800) + u"b", "a?b"},  // a lone surrogate
    };
    for (const auto& [typed, kept] : cases) {
        EXPECT_EQ(EditFieldText(QString::fromStdU16String(typed)).toStdString(), kept)
            << QString::fromStdU16String(typed).toStdString();
    }
}

TEST(FireEvent, RunsABoundHandlerWithItsArgumentsAndShowsWhatItThrows) {
    std::vector<std::string> shown;
    SetHandlerErrorSink([&shown](const std::exception& error) { shown.push_back(error.what()); });

    TKeyEvent onKeyUp;
    Word key = 'A';
    FireEvent(onKeyUp, nullptr, key, TShiftState{0});  // unbound: nothing runs
    onKeyUp = [](TObject*, Word& Key, TShiftState Shift) { Key = Shift == ssCtrl ? 0 : Key; };
    FireEvent(onKeyUp, nullptr, key, TShiftState{ssCtrl});
    EXPECT_EQ(key, 0);  // the handler's change to Key reaches the caller

    TNotifyEvent onClick = [](TObject*) { throw std::runtime_error("no colour"); };
    FireEvent(onClick, nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"no colour"});

    // A sink that fails, or none at all: the error goes no further.
    SetHandlerErrorSink([](const std::exception&) { throw std::bad_alloc(); });
    FireEvent(onClick, nullptr);
    SetHandlerErrorSink(nullptr);
    FireEvent(onClick, nullptr);
    EXPECT_EQ(shown.size(), 1u);
}

}  // namespace
