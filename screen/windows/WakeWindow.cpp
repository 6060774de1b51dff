/*
 * Turns raw mouse input and a timer into two callbacks, both run from a message-only window's
 * procedure. The constructor creates the window, stores the object's pointer in it and then
 * registers for the mouse; the procedure reads that pointer back to find the callbacks. No timer
 * runs until SetPeriod gets a period other than zero.
 */
#include "screen/windows/WakeWindow.h"

#include <stdexcept>

#include "screen/windows/Gdi.h"

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr wchar_t kClassName[] = L"KulvetSamplerWake";

}  // namespace

struct WakeWindow::Handler {
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<WakeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        // Null while CreateWindowExW sends its first messages, and again once the destructor has
        // cleared it: those get the default handling.
        if (self != nullptr) {
            if (message == WM_INPUT) {
                self->onMotion_();  // DefWindowProc below frees the report
            } else if (message == WM_TIMER && wParam == kTimerId) {
                self->onTick_();
                return 0;
            }
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

WakeWindow::WakeWindow(std::function<void()> onMotion, std::function<void()> onTick)
    : onMotion_(std::move(onMotion)), onTick_(std::move(onTick)) {
    // Registered once per process: a second registration of the same class name would fail.
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Handler::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass);
    }();
    HWND window = atom == 0 ? nullptr
                            : CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                              nullptr, GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) {
        throw std::runtime_error("the sampler's message window could not be created");
    }
    window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

    // The mouse of the generic desktop page, also while other programs have the focus.
    RAWINPUTDEVICE mouse{};
    mouse.usUsagePage = 0x01;
    mouse.usUsage = 0x02;
    mouse.dwFlags = RIDEV_INPUTSINK;
    mouse.hwndTarget = window;
    receivesMotion_ = RegisterRawInputDevices(&mouse, 1, sizeof mouse) != FALSE;
}

WakeWindow::~WakeWindow() {
    HWND window = static_cast<HWND>(window_);
    if (receivesMotion_) {
        RAWINPUTDEVICE mouse{};
        mouse.usUsagePage = 0x01;
        mouse.usUsage = 0x02;
        // Removal requires a null hwndTarget, which the zeroed struct has.
        mouse.dwFlags = RIDEV_REMOVE;
        RegisterRawInputDevices(&mouse, 1, sizeof mouse);
    }
    KillTimer(window, kTimerId);
    // Cleared before DestroyWindow, whose messages would otherwise reach an object being
    // destroyed.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void WakeWindow::SetPeriod(std::chrono::milliseconds period) {
    // SetTimer on a running id restarts its countdown, so repeating the same period often would
    // keep putting the tick off.
    if (period == period_) {
        return;
    }
    period_ = period;
    SetTimer(static_cast<HWND>(window_), kTimerId, static_cast<UINT>(period.count()), nullptr);
}
