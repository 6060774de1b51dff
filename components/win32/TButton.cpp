/*
 * Makes a push button as a native child window of its parent, with no caption and zero size until
 * both are set, and hands captions to that window as wide text.
 */
#include "components/TButton.h"

#include "components/win32/ControlPeer.h"
#include "components/win32/WideText.h"

TButton::TButton(std::string name, TWinControl* parent)
    : TWinControl(std::move(name), parent,
                  std::make_unique<TControlPeer>(CreateWindowExW(
                      0, L"BUTTON", L"", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0,
                      ParentWindowOf(parent), reinterpret_cast<HMENU>(NextControlId()),
                      GetModuleHandleW(nullptr), nullptr))) {}

void TButton::SetCaption(const AnsiString& caption) {
    SetWindowTextW(Peer().Window(), ToWide(caption).c_str());
}
