#include <gtest/gtest.h>

#include <string>

#include "components/TApplication.h"
#include "components/win32/ControlPeer.h"
#include "editor/Unit1.h"

// The window built in this process, where its menu can be read (Wine keeps
// a window's menu out of other processes' reach).

namespace {

std::wstring MenuText(HMENU menu, UINT position) {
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
    Form1->Edit8->SetColor(0x00336699);
    Form1->NewClick(nullptr);
    EXPECT_EQ(MenuText(GetSubMenu(bar, 1), 2), L"コピー　【#996633】\tCtrl+C");
}

}  // namespace
