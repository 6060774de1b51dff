/*
 * Builds the real form inside the test process and checks what Windows then holds for it: the menu
 * captions and whether each visible control's text fits. The fixture creates Form1 and fetches its
 * menu bar before a test, and finalizes the application afterwards. Tests change fields through
 * Form1, call NewClick to refresh, and read the result back with Win32 calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "components/TApplication.h"
#include "components/win32/ControlPeer.h"
#include "editor/Unit1.h"

// The window built in this process, where its menu can be read (Wine keeps
// a window's menu out of other processes' reach).

namespace {

std::wstring MenuText(HMENU menu, UINT position) {
    // The buffer starts zeroed, so an item without text, such as a separator, reads as an empty
    // string.
    wchar_t text[256] = {};
    GetMenuStringW(menu, position, text, 256, MF_BYPOSITION);
    return text;
}

class FormMenu : public ::testing::Test {
protected:
    void SetUp() override {
        application.Initialize();
        application.CreateForm(Form1);
        bar = GetMenu(Win32Window(Form1));
        // A fatal failure here skips the test body, so no test runs with a null bar.
        ASSERT_NE(bar, nullptr);
    }
    void TearDown() override { application.Finalize(); }

    TApplication application;
    HMENU bar = nullptr;
};

TEST_F(FormMenu, CaptionsAndShortcutsAsLaidOut) {
    ASSERT_EQ(GetMenuItemCount(bar), 3);
    EXPECT_EQ(MenuText(bar, 0), L"終了");  // a bar item shows no shortcut, though Ctrl+Q works
    EXPECT_EQ(MenuText(bar, 1), L"編集");
    EXPECT_EQ(MenuText(bar, 2), L"ﾊﾞｰｼﾞｮﾝ");
    HMENU edit = GetSubMenu(bar, 1);
    ASSERT_NE(edit, nullptr);
    // A tab divides the caption from its shortcut, and the empty entries are the separators.
    const wchar_t* expected[] = {L"取得\tF1",
                                 L"",
                                 L"コピー 【#000000】\tCtrl+C",
                                 L"貼り付け\tCtrl+V",
                                 L"",
                                 L"明るく\tCtrl+[",
                                 L"暗く\tCtrl+]",
                                 L"Webｶﾗｰへ\tCtrl+W",
                                 L"ｶﾗｰﾀﾞｲｱﾛｸﾞ\tCtrl+S"};
    ASSERT_EQ(GetMenuItemCount(edit), 9);
    for (UINT i = 0; i < 9; ++i) {
        EXPECT_EQ(MenuText(edit, i), expected[i]) << i;
    }
    EXPECT_TRUE(GetMenuState(edit, 1, MF_BYPOSITION) & MF_SEPARATOR);
}

TEST_F(FormMenu, TheCopyCaptionFollowsEveryRefresh) {
    // A TColor holds blue, green, red from the high byte down, so 0x00336699 is shown as #996633.
    Form1->Edit8->SetColor(0x00336699);
    Form1->NewClick(nullptr);
    // The space before the bracket is full-width here, but a plain one in the caption as laid out.
    EXPECT_EQ(MenuText(GetSubMenu(bar, 1), 2), L"コピー　【#996633】\tCtrl+C");
}

struct Whole {
    std::wstring text;
    SIZE needed;
    RECT room;
};

// Whether a control's text fits in it, in the font it draws with.
Whole MeasureText(HWND control) {
    wchar_t text[64] = {};
    GetWindowTextW(control, text, 64);
    HDC dc = GetDC(control);
    // A fresh DC carries the system font, so the control's own font must be selected before
    // measuring.
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE needed{};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &needed);
    SelectObject(dc, previous);
    ReleaseDC(control, dc);
    RECT room;
    GetClientRect(control, &room);
    wchar_t className[32] = {};
    GetClassNameW(control, className, 32);
    // An edit field draws inside its margins, left in the low word and right in the high. A client
    // width of 50 with margins of 1 and 1 leaves 48.
    if (_wcsicmp(className, L"Edit") == 0) {
        const auto margins = static_cast<DWORD>(SendMessageW(control, EM_GETMARGINS, 0, 0));
        room.left += LOWORD(margins);
        room.right -= HIWORD(margins);
    }
    return {text, needed, room};
}

// The layout placed at each dpi as WM_DPICHANGED places it: every caption
// and the widest texts the fields hold show whole.
TEST_F(FormMenu, EveryTextIsWholeAt96144And192Dpi) {
    Form1->Edit4->SetText("#000000");
    Form1->Edit6->SetText("#000000");
    Form1->Edit8->SetColor(0x00FFFFFF);
    Form1->NewClick(nullptr);  // 255 in each decimal field
    HWND window = Win32Window(Form1);
    for (const UINT dpi : {96u, 144u, 192u}) {
        RECT suggested;
        GetWindowRect(window, &suggested);
        // SendMessageW returns after the window has handled the change, so the controls can be
        // measured straight away.
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        RECT client;
        GetClientRect(Win32Window(Form1->Edit1), &client);
        // At 144 dpi a height of 20 scales to 30, so the client area must be 26.
        EXPECT_EQ(client.bottom + 4, MulDiv(20, static_cast<int>(dpi), 96)) << dpi;  // sunken edge
        for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
            if (!IsWindowVisible(child)) {
                continue;
            }
            const Whole whole = MeasureText(child);
            EXPECT_LE(whole.needed.cx, whole.room.right - whole.room.left)
                << dpi << " dpi: " << whole.text.size() << " characters, width";
            EXPECT_LE(whole.needed.cy, whole.room.bottom - whole.room.top) << dpi << " dpi: height";
        }
    }
}

}  // namespace
