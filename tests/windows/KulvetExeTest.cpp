#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/windows/FaultColor.h"
#include "tests/windows/KulvetDriver.h"
#include "tests/windows/PaintedWindow.h"

// The real kulvet.exe under Wine, driven through real input and read back
// through its windows, the focus and the clipboard.

namespace {

using namespace std::chrono_literals;

// The test's colours stand away from Kulvet's window, which is centred.
constexpr RECT kPainted{100, 100, 300, 200};

TColor ScreenPixelAtMiddleOf(HWND window) {
    RECT bounds;
    GetWindowRect(window, &bounds);
    HDC screen = GetDC(nullptr);
    const TColor pixel =
        GetPixel(screen, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
    ReleaseDC(nullptr, screen);
    return pixel;
}

class KulvetExe : public ::testing::Test {
protected:
    virtual const char* Program() const { return KULVET_EXE; }

    void SetUp() override {
        kulvet = std::make_unique<KulvetDriver>(Program());
        edit1 = kulvet->Control(114, 48);
        edit2 = kulvet->Control(146, 48);
        edit3 = kulvet->Control(180, 48);
        edit4 = kulvet->Control(34, 8);
        edit6 = kulvet->Control(34, 48);
        edit8 = kulvet->Control(5, 49);
        button1 = kulvet->Control(98, 8);
        ASSERT_TRUE(edit1 && edit2 && edit3 && edit4 && edit6 && edit8 && button1);
        kulvet->Activate();
        ASSERT_TRUE(WaitUntil([&] { return kulvet->Focus() == edit6; })) << "focus at start";
    }

    void TearDown() override {
        DWORD code = 0;
        if (kulvet->WaitForExit(0ms, code)) {
            EXPECT_EQ(code, 0u) << "kulvet.exe ended on its own, exit code " << code;
        }
    }

    std::wstring Text(HWND window) const { return kulvet->Text(window); }
    // Waits for a field to show `text`; the field's text on failure.
    ::testing::AssertionResult Shows(HWND window, const std::wstring& text,
                                     std::chrono::milliseconds timeout = 3s) const {
        if (WaitUntil([&] { return Text(window) == text; }, timeout)) {
            return ::testing::AssertionSuccess();
        }
        std::string shown;
        for (const wchar_t c : Text(window))
            shown += c < 128 ? static_cast<char>(c) : '?';
        return ::testing::AssertionFailure() << "shows \"" << shown << "\"";
    }
    // Types a whole code into Edit6, which applies it on the last key's release.
    void TypeCode(const std::wstring& code) const {
        kulvet->Activate();
        SetFocusTo(edit6);
        kulvet->Press('A', {VK_CONTROL});  // selects all of it (no menu shortcut on Ctrl+A)
        kulvet->Type(code);
    }
    void SetFocusTo(HWND control) const {
        RECT bounds;
        GetWindowRect(control, &bounds);
        kulvet->Click(bounds.left + 3, bounds.top + 3);
        ASSERT_TRUE(WaitUntil([&] { return kulvet->Focus() == control; }));
    }

    std::unique_ptr<KulvetDriver> kulvet;
    HWND edit1, edit2, edit3, edit4, edit6, edit8, button1;
};

TEST_F(KulvetExe, StartsWithItsTitleSizeAndCaptions) {
    EXPECT_EQ(Text(kulvet->Window()), L"Kulvet");
    RECT client;
    GetClientRect(kulvet->Window(), &client);
    EXPECT_EQ(client.right, 243);
    EXPECT_EQ(client.bottom, 79);
    const LONG style = GetWindowLongW(kulvet->Window(), GWL_STYLE);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);

    // Centred on the primary monitor.
    RECT outer;
    GetWindowRect(kulvet->Window(), &outer);
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    EXPECT_EQ(outer.left, (screenWidth - (outer.right - outer.left)) / 2);
    EXPECT_EQ(outer.top, (screenHeight - (outer.bottom - outer.top)) / 2);

    EXPECT_EQ(Text(button1), L"明るく");
    EXPECT_EQ(Text(kulvet->Control(138, 8)), L"暗く");
    EXPECT_EQ(Text(kulvet->Control(184, 8)), L"Webｶﾗｰ");  // half-width stays half-width
    EXPECT_EQ(Text(kulvet->Control(118, 34)), L"(R)");
    EXPECT_EQ(Text(kulvet->Control(150, 34)), L"(G)");
    EXPECT_EQ(Text(kulvet->Control(184, 34)), L"(B)");
    EXPECT_EQ(Text(kulvet->Control(10, 30)), L"↓");
    EXPECT_EQ(Text(kulvet->Control(24, 32)), L"取得(F1)");
    EXPECT_EQ(Text(edit1), L"0");
    EXPECT_EQ(Text(edit2), L"0");
    EXPECT_EQ(Text(edit3), L"0");
    EXPECT_EQ(Text(edit6), L"");
    EXPECT_FALSE(IsWindowEnabled(kulvet->Control(5, 9)));  // the live swatch
    EXPECT_TRUE(IsWindowEnabled(edit8));
}

TEST_F(KulvetExe, F1TakesThePixelOnEitherSideOfAColourBoundary) {
    PaintedWindow painted(kPainted, kRed, kBlue);
    kulvet->MovePointer(painted.boundary() - 1, 150);
    ASSERT_TRUE(Shows(edit4, L"#FF0000"));
    kulvet->Activate();
    kulvet->Press(VK_F1);
    EXPECT_TRUE(Shows(edit6, L"#FF0000"));
    EXPECT_EQ(Text(edit1), L"255");
    EXPECT_EQ(Text(edit2), L"0");
    EXPECT_EQ(Text(edit3), L"0");
    // Both swatches paint the colour: the current one and the live one.
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixelAtMiddleOf(edit8) == kRed; }));
    EXPECT_EQ(ScreenPixelAtMiddleOf(kulvet->Control(5, 9)), kRed);

    kulvet->MovePointer(painted.boundary(), 150);
    ASSERT_TRUE(Shows(edit4, L"#0000FF"));
    kulvet->Press(VK_F1);
    EXPECT_TRUE(Shows(edit6, L"#0000FF"));
    EXPECT_EQ(Text(edit1), L"0");
    EXPECT_EQ(Text(edit3), L"255");
}

// Under a still pointer the screen is read on a timer: a repaint shows within
// the resting period and a timer tick (116 ms), here with room for a loaded machine.
TEST_F(KulvetExe, ARepaintUnderAStillPointerShowsWithinTheRestingBound) {
    PaintedWindow painted(kPainted, kGreen, kGreen);
    kulvet->MovePointer(150, 150);
    ASSERT_TRUE(Shows(edit4, L"#00FF00"));
    PumpMessages(1500ms);  // a second without change: the sampler rests
    painted.Repaint(kYellow, kYellow);
    const auto repainted = std::chrono::steady_clock::now();
    ASSERT_TRUE(Shows(edit4, L"#FFFF00"));
    const auto waited = std::chrono::steady_clock::now() - repainted;
    EXPECT_LT(waited, 500ms)
        << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
}

TEST_F(KulvetExe, ATypedCodeAndADecimalAboveTwoFiftyFive) {
    TypeCode(L"#102030");
    EXPECT_TRUE(Shows(edit1, L"16"));
    EXPECT_EQ(Text(edit2), L"32");
    EXPECT_EQ(Text(edit3), L"48");

    SetFocusTo(edit1);
    kulvet->Press(VK_END);
    kulvet->Press(VK_BACK);
    kulvet->Press(VK_BACK);
    kulvet->Type(L"300");  // "3", "30", "300": wraps to 44 as it is typed
    EXPECT_TRUE(Shows(edit1, L"44"));
    EXPECT_TRUE(Shows(edit6, L"#2C2030"));

    // The field holds what a CP932 field can: "€" becomes "?", "ｶ" stays half-width.
    TypeCode(L"#€ｶ");
    EXPECT_TRUE(Shows(edit6, L"#?ｶ"));
    EXPECT_EQ(Text(edit1), L"44");  // four bytes: not a code yet
}

TEST_F(KulvetExe, BrighterDarkerAndWebColourByTheirShortcuts) {
    TypeCode(L"#F8F8F8");
    ASSERT_TRUE(Shows(edit1, L"248"));
    kulvet->Press(VK_OEM_4, {VK_CONTROL});  // Ctrl+[
    EXPECT_TRUE(Shows(edit6, L"#FFFFFF"));
    kulvet->Press(VK_OEM_6, {VK_CONTROL});  // Ctrl+]
    EXPECT_TRUE(Shows(edit6, L"#F7F7F7"));

    TypeCode(L"#1A4D80");
    ASSERT_TRUE(Shows(edit1, L"26"));
    kulvet->Press('W', {VK_CONTROL});
    EXPECT_TRUE(Shows(edit6, L"#336699"));
}

TEST_F(KulvetExe, CopyAndPasteActOnTheCodeFieldWhicheverFieldHasTheFocus) {
    TypeCode(L"#ABCDEF");
    ASSERT_TRUE(Shows(edit1, L"171"));
    SetFocusTo(edit2);
    kulvet->Press('C', {VK_CONTROL});
    EXPECT_TRUE(WaitUntil([] { return ClipboardText() == L"#ABCDEF"; }));

    SetClipboardText(L"#123456");
    kulvet->Press('V', {VK_CONTROL});
    EXPECT_TRUE(Shows(edit6, L"#123456"));
    PumpMessages(300ms);
    EXPECT_EQ(Text(edit1), L"171") << "the colour waits for a key release in Edit6";
    EXPECT_EQ(Text(edit2), L"205") << "Edit2 pasted nothing itself";

    SetFocusTo(edit6);
    kulvet->Press('V', {VK_CONTROL});  // its releases reach Edit6: the code applies
    EXPECT_TRUE(Shows(edit1, L"18"));
    EXPECT_EQ(Text(edit3), L"86");
}

HWND DialogControl(HWND dialog, int id) {
    return GetDlgItem(dialog, id);
}

void SetDialogField(HWND dialog, int id, const wchar_t* text) {
    HWND field = DialogControl(dialog, id);
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, EN_UPDATE), reinterpret_cast<LPARAM>(field));
}

TEST_F(KulvetExe, TheColourDialogAnsweredAndTheTabThatFollows) {
    kulvet->Press('S', {VK_CONTROL});
    HWND dialog = kulvet->WaitForWindowOfClass(L"#32770");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowEnabled(kulvet->Window()));
    SetDialogField(dialog, 706, L"10");  // red, green, blue
    SetDialogField(dialog, 707, L"20");
    SetDialogField(dialog, 708, L"30");
    SendMessageW(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(DialogControl(dialog, IDOK)));
    EXPECT_TRUE(Shows(edit6, L"#0A141E"));
    // Opened from Edit6: the Tab after it moves on to Edit1.
    EXPECT_TRUE(WaitUntil([&] { return kulvet->Focus() == edit1; }));

    // Opened by a click on the swatch and cancelled: nothing changes, and the
    // focus lands on the button after the swatch.
    RECT swatch;
    GetWindowRect(edit8, &swatch);
    kulvet->Click(swatch.left + 5, swatch.top + 5);
    dialog = kulvet->WaitForWindowOfClass(L"#32770");
    ASSERT_NE(dialog, nullptr);
    SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(WaitUntil([&] { return kulvet->Focus() == button1; }));
    EXPECT_EQ(Text(edit6), L"#0A141E");
}

TEST_F(KulvetExe, TheVersionBoxWhileTheSamplerGoesOn) {
    PaintedWindow painted(kPainted, kRed, kBlue);
    kulvet->MovePointer(150, 150);
    ASSERT_TRUE(Shows(edit4, L"#FF0000"));
    // The third item of the menu bar, by the keyboard.
    kulvet->Press(VK_F10);
    kulvet->Press(VK_RIGHT);
    kulvet->Press(VK_RIGHT);
    kulvet->Press(VK_RETURN);
    HWND box = kulvet->WaitForWindowOfClass(L"TKulvetMessageForm");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowTextOf(box), L"Kulvet");
    HWND message = FindWindowExW(box, nullptr, L"Static", nullptr);
    ASSERT_NE(message, nullptr);
    const std::wstring text = WindowTextOf(message);
    EXPECT_EQ(text.rfind(L"\u3000 Kulvet Ver0.01\n\n", 0), 0u);
    EXPECT_FALSE(IsWindowEnabled(kulvet->Window()));

    kulvet->MovePointer(250, 150);  // the live colour follows meanwhile
    EXPECT_TRUE(Shows(edit4, L"#0000FF"));
    kulvet->Press(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_TRUE(IsWindowEnabled(kulvet->Window()));
}

TEST_F(KulvetExe, CtrlQEndsTheProgramWithResultZero) {
    kulvet->Press('Q', {VK_CONTROL});
    DWORD code = 1;
    ASSERT_TRUE(kulvet->WaitForExit(5s, code));
    EXPECT_EQ(code, 0u);
}

// The same program over a screen that fails over one colour.
class KulvetWithFaultyScreen : public KulvetExe {
protected:
    const char* Program() const override { return KULVET_FAULTY_EXE; }
};

TEST_F(KulvetWithFaultyScreen, AnErrorInAHandlerIsShownInTheErrorBoxAndTheProgramGoesOn) {
    PaintedWindow painted(kPainted, kFaultColor, kRed);
    kulvet->MovePointer(150, 150);
    HWND box = kulvet->WaitForWindowOfClass(L"#32770");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(WindowTextOf(box), L"Kulvet");
    EXPECT_EQ(WindowTextOf(GetDlgItem(box, 0xFFFF)), L"画面を読めません.");
    EXPECT_FALSE(IsWindowEnabled(kulvet->Window()));

    kulvet->MovePointer(250, 150);
    PumpMessages(300ms);
    SendMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
    EXPECT_TRUE(Shows(edit4, L"#FF0000")) << "the sampler goes on";
    TypeCode(L"#102030");
    EXPECT_TRUE(Shows(edit1, L"16")) << "the window goes on";
}

}  // namespace
