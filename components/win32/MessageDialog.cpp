/*
 * Shows a text with an OK button in a modal box and returns after the box is closed.
 * ShowMessageDialog measures the text, sizes and centres the window around it, then runs the
 * application's message loop. DialogProcedure does not destroy the window; it sets the ended flag
 * of a DialogState on ShowMessageDialog's stack, which the loop's predicate reads. The window's
 * user data carries the pointer to that state, so it is set after creation and cleared before
 * destruction.
 */
#include "components/MessageDialog.h"

#include <algorithm>

#include "components/TApplication.h"
#include "components/TForm.h"
#include "components/win32/Colors.h"
#include "components/win32/ControlPeer.h"
#include "components/win32/Fonts.h"
#include "components/win32/MessageLoop.h"
#include "components/win32/NeverMaximised.h"
#include "components/win32/WideText.h"

namespace {

constexpr wchar_t kDialogClass[] = L"TKulvetMessageForm";
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME;
// At 96 dpi.
constexpr int kMargin = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

// Lives on the stack for one box. The brush must outlast the window's painting, and is deleted
// when ShowMessageDialog returns, after DestroyWindow.
struct DialogState {
    bool ended = false;
    ColorBrush face;
};

LRESULT CALLBACK DialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Null while CreateWindowExW and DestroyWindow send their messages; those get the default
    // handling.
    if (state != nullptr) {
        if (KeepNeverMaximised(window, message, wParam)) {
            return 0;
        }
        switch (message) {
            case WM_COMMAND:
                // OK, Enter (IDOK) and Esc (IDCANCEL) alike.
                if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                    state->ended = true;
                }
                return 0;
            case WM_CLOSE:
                // Not passed on, because DefWindowProcW would destroy the window while the loop
                // still uses it.
                state->ended = true;
                return 0;
            case WM_CTLCOLORSTATIC:
                SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
                SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
                return reinterpret_cast<LRESULT>(state->face.For(clBtnFace));
            case WM_ERASEBKGND: {
                RECT client;
                GetClientRect(window, &client);
                FillRect(reinterpret_cast<HDC>(wParam), &client, state->face.For(clBtnFace));
                // Nonzero tells Windows that the background is done; the window class has no brush
                // to do it with.
                return 1;
            }
            default:
                break;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

SIZE TextSize(const std::wstring& text, HFONT font, int widest) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    RECT area{0, 0, widest, 0};
    // DT_CALCRECT measures without drawing: it shrinks the width to the longest line, extends the
    // height over the wrapped lines, and goes past `widest` for a single word that is longer.
    // DT_NOPREFIX matches the label's SS_NOPREFIX, so an ampersand is measured as it is drawn.
    DrawTextW(dc, text.c_str(), -1, &area,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS | DT_LEFT);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return {area.right - area.left, area.bottom - area.top};
}

}  // namespace

void ShowMessageDialog(const AnsiString& text) {
    // A function-local static, so the class is registered on the first call only.
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &DialogProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kDialogClass;
        return RegisterClassExW(&windowClass);
    }();
    (void)atom;

    TForm* mainForm = Application->MainForm();
    HWND owner = mainForm != nullptr ? Win32Window(mainForm) : nullptr;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& screen = monitor.rcMonitor;
    const UINT dpi = owner != nullptr ? DpiOf(owner) : GetDpiForSystem();
    const auto scale = [dpi](int value) { return MulDiv(value, static_cast<int>(dpi), 96); };

    // Lines wrap at half the screen's width at most.
    const std::wstring wide = ToWide(text);
    HFONT font = MessageFontFor(dpi);
    const SIZE textSize = TextSize(wide, font, (screen.right - screen.left) / 2);
    const int margin = scale(kMargin);
    const int buttonWidth = scale(kButtonWidth);
    const int buttonHeight = scale(kButtonHeight);
    // At 96 dpi a text of 100 by 32 gives 100 + 24 = 124 wide and 12 + 32 + 12 + 25 + 12 = 93
    // high. For a text narrower than 75 the button decides the width.
    const int clientWidth = std::max<int>(textSize.cx, buttonWidth) + 2 * margin;
    const int clientHeight = margin + textSize.cy + margin + buttonHeight + margin;
    RECT outer{0, 0, clientWidth, clientHeight};
    AdjustWindowRectExForDpi(&outer, kStyle, FALSE, kExStyle, dpi);
    // The frame pushes left and top below zero, so the outer size is the difference of the edges.
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;

    DialogState state;
    HWND dialog = CreateWindowExW(kExStyle, kDialogClass, ToWide(Application->Title()).c_str(),
                                  kStyle, screen.left + (screen.right - screen.left - width) / 2,
                                  screen.top + (screen.bottom - screen.top - height) / 2, width,
                                  height, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (dialog == nullptr) {
        return;
    }
    SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
    HWND label = CreateWindowExW(
        0, L"STATIC", wide.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, margin, margin,
        textSize.cx, textSize.cy, dialog, nullptr, GetModuleHandleW(nullptr), nullptr);
    // IDOK as the control's id makes a click arrive as the WM_COMMAND value that DialogProcedure
    // tests.
    HWND ok = CreateWindowExW(
        0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON,
        (clientWidth - buttonWidth) / 2, margin + textSize.cy + margin, buttonWidth, buttonHeight,
        dialog, reinterpret_cast<HMENU>(IDOK), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(ok, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    // Modal: the main window is disabled meanwhile; the loop is the
    // application's, so the idle event runs in it.
    if (owner != nullptr) {
        EnableWindow(owner, FALSE);
    }
    ShowWindow(dialog, SW_SHOW);
    SetFocus(ok);
    RunMessageLoop(dialog, [&state] { return state.ended; });
    if (owner != nullptr) {
        EnableWindow(owner, TRUE);  // before the box goes, so that the focus returns there
    }
    // `state` is about to go out of scope, and messages sent during destruction must not touch it.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
    DestroyWindow(dialog);
}
