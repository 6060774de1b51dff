/*
 * Shows a line of text in a static window that sizes itself to its text. Place measures the text
 * in the window's font, so a new caption has to place the label again. The width and height given
 * as bounds have no effect; only left and top count.
 */
#include "components/TLabel.h"

#include "components/win32/LabelPeer.h"
#include "components/win32/WideText.h"

LabelPeer::LabelPeer(HWND parent)
    : TControlPeer(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                   0, 0, 0, 0, parent, reinterpret_cast<HMENU>(NextControlId()),
                                   GetModuleHandleW(nullptr), nullptr)) {}

void LabelPeer::Place(UINT dpi) {
    HWND window = Window();
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(),
                                                        static_cast<int>(text.size()))));
    HDC dc = GetDC(window);
    // Without this the text would be measured in the device context's default font. The old font
    // goes back before the context is released.
    HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    RECT area{0, 0, 0, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CALCRECT | DT_NOPREFIX | DT_SINGLELINE);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    const auto scale = [dpi](LONG value) { return MulDiv(value, static_cast<int>(dpi), 96); };
    // Left 10 at 144 dpi becomes 15. The measured size is already in pixels and is not scaled.
    MoveWindow(window, scale(bounds.left), scale(bounds.top), area.right, area.bottom, TRUE);
}

TLabel::TLabel(std::string name, TWinControl* parent)
    : TControl(std::move(name), parent, std::make_unique<LabelPeer>(ParentWindowOf(parent))) {}

void TLabel::SetCaption(const AnsiString& caption) {
    SetWindowTextW(Peer().Window(), ToWide(caption).c_str());
    Peer().Place(DpiOf(Peer().Window()));
}

void TLabel::SetFocusControl(TWinControl* control) {
    static_cast<LabelPeer&>(Peer()).focusControl = control;
}
