#include "components/TApplication.h"

#include "components/Dispatch.h"
#include "components/ErrorBox.h"
#include "components/TForm.h"
#include "components/win32/ControlEvents.h"
#include "components/win32/ControlPeer.h"
#include "components/win32/MessageLoop.h"
#include "components/win32/WideText.h"
#include "text/Cp932.h"

#include <objbase.h>

struct TApplication::Platform {
    bool comInitialized = false;
};

namespace {

// Set by WakeUp: the idle event asked to run again at once.
bool turnAgain = false;

HWND MainWindow() {
    TForm* form = Application != nullptr ? Application->MainForm() : nullptr;
    return form != nullptr ? Win32Window(form) : nullptr;
}

// The main form's shortcut for a key-down meant for it, while no modal box
// or dialog has disabled it; true when a menu command took the key.
bool MatchShortCut(const MSG& message) {
    if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) {
        return false;
    }
    HWND main = MainWindow();
    if (main == nullptr || !IsWindowEnabled(main) || GetAncestor(message.hwnd, GA_ROOT) != main) {
        return false;
    }
    const unsigned shift = HeldShiftState();
    TShortCut code = static_cast<TShortCut>(message.wParam & 0xFF);
    if (shift & ssCtrl)
        code |= scCtrl;
    if (shift & ssShift)
        code |= scShift;
    if (shift & ssAlt)
        code |= scAlt;
    return Application->MainForm()->HandleShortCut({code});
}

}  // namespace

void RunMessageLoop(HWND dialog, const std::function<bool()>& ended) {
    while (!ended()) {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                if (dialog != nullptr) {
                    PostQuitMessage(static_cast<int>(message.wParam));  // for the main loop
                }
                return;
            }
            if (dialog == nullptr && MatchShortCut(message)) {
                continue;  // a matched key-down goes no further
            }
            HWND keys = dialog != nullptr ? dialog : MainWindow();
            if (keys == nullptr || !IsDialogMessageW(keys, &message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            continue;
        }
        turnAgain = false;
        Application->Idle();
        if (!turnAgain && !ended()) {
            // Also returns for input already in the queue that a look has seen.
            MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        }
    }
}

void TApplication::PlatformDeleter::operator()(Platform* platform) const {
    delete platform;
}

void TApplication::Initialize() {
    if (platform_ == nullptr) {
        platform_.reset(new Platform);
        // The annotations that assistive technology reads are COM objects.
        platform_->comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    }
}

void TApplication::Idle() {
    if (IdleSuspended()) {
        return;
    }
    bool done = true;  // an unbound event leaves it so: the loop waits
    FireEvent(OnIdle, this, done);
    if (!done) {
        WakeUp();
    }
}

void TApplication::WakeUp() {
    turnAgain = true;
}

void TApplication::Run() {
    if (MainForm() == nullptr) {
        return;
    }
    RunMessageLoop(nullptr, [] { return false; });
}

void TApplication::ShowException(const std::exception& error) {
    IdleSuspension suspension;
    const AnsiString text = ErrorBoxText(AnsiFromUtf8(error.what()));
    MessageBoxW(MainWindow(), ToWide(text).c_str(), ToWide(title_).c_str(), MB_OK | MB_ICONSTOP);
}

void TApplication::Finalize() {
    DestroyForms();
    if (platform_ != nullptr && platform_->comInitialized) {
        CoUninitialize();
        platform_->comInitialized = false;
    }
}
