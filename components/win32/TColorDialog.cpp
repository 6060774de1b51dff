#include "components/TColorDialog.h"

#include "components/TApplication.h"
#include "components/TForm.h"
#include "components/win32/ControlPeer.h"

#include <commdlg.h>

namespace {

// Centred across the owner's monitor, a third of the way down.
UINT_PTR CALLBACK PlaceDialog(HWND dialog, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        HWND owner = GetWindow(dialog, GW_OWNER);
        GetMonitorInfoW(
            MonitorFromWindow(owner != nullptr ? owner : dialog, MONITOR_DEFAULTTOPRIMARY),
            &monitor);
        RECT box;
        GetWindowRect(dialog, &box);
        const RECT& screen = monitor.rcMonitor;
        const LONG width = box.right - box.left;
        const LONG height = box.bottom - box.top;
        SetWindowPos(dialog, nullptr, screen.left + (screen.right - screen.left - width) / 2,
                     screen.top + (screen.bottom - screen.top - height) / 3, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return 0;  // everything else as the dialog does it
}

}  // namespace

bool TColorDialog::Execute(const TForm* owner) {
    // The dialog's loop is the system's: the idle event rests meanwhile.
    TApplication::IdleSuspension suspension;
    // The custom colours change in the dialog; ours only on confirmation.
    COLORREF custom[16];
    for (std::size_t i = 0; i < 16; ++i) {
        custom[i] = customColors_[i] & 0x00FFFFFF;
    }
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = owner != nullptr ? Win32Window(owner) : nullptr;
    choose.rgbResult = color_ & 0x00FFFFFF;
    choose.lpCustColors = custom;
    choose.Flags = CC_FULLOPEN | CC_RGBINIT | CC_ENABLEHOOK;
    choose.lpfnHook = &PlaceDialog;
    if (!ChooseColorW(&choose)) {
        return false;
    }
    color_ = choose.rgbResult;
    for (std::size_t i = 0; i < 16; ++i) {
        customColors_[i] = custom[i];
    }
    return true;
}
