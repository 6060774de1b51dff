#include "components/TLabel.h"

#include "components/win32/LabelPeer.h"
#include "components/win32/WideText.h"

LabelPeer::LabelPeer(HWND parent)
    : TControlPeer(CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                                   0, 0, 0, 0, parent, reinterpret_cast<HMENU>(NextControlId()),
                                   GetModuleHandleW(nullptr), nullptr)) {}

TLabel::TLabel(std::string name, TWinControl* parent)
    : TControl(std::move(name), parent, std::make_unique<LabelPeer>(ParentWindowOf(parent))) {}

void TLabel::SetCaption(const AnsiString& caption) {
    SetWindowTextW(Peer().Window(), ToWide(caption).c_str());
}

void TLabel::SetFocusControl(TWinControl* control) {
    static_cast<LabelPeer&>(Peer()).focusControl = control;
}
