/*
 * Shows a popup in two colours and serves the thread's messages while a test waits. The
 * constructor stores the object's address in the window's user data, where the window procedure
 * finds the colours at each WM_PAINT. UpdateWindow has the painting done before the constructor or
 * Repaint returns; posted messages wait until PumpMessages or PumpUntil runs on the thread that
 * made the window.
 */
#include "tests/windows/PaintedWindow.h"

#include <stdexcept>

namespace {

constexpr wchar_t kClassName[] = L"KulvetTestPaintedWindow";

void FillWith(HDC dc, const RECT& area, TColor color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

}  // namespace

struct PaintedWindow::Procedure {
    static LRESULT CALLBACK Call(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Null until the constructor stores it, so messages sent during CreateWindowExW go to
        // DefWindowProcW.
        auto* self = reinterpret_cast<PaintedWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_PAINT && self != nullptr) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT client;
            GetClientRect(window, &client);
            RECT left = client;
            // The halves share this edge, so an odd width leaves no gap: 101 columns split into 0
            // to 49 and 50 to 100.
            left.right = (client.right - client.left) / 2;
            RECT right = client;
            right.left = left.right;
            FillWith(dc, left, self->left_);
            FillWith(dc, right, self->right_);
            EndPaint(window, &paint);
            return 0;
        }
        if (message == WM_ERASEBKGND) {
            return 1;  // WM_PAINT covers every pixel
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }
};

PaintedWindow::PaintedWindow(RECT bounds, TColor left, TColor right)
    : bounds_(bounds), left_(left), right_(right) {
    // Registered at the first construction only, as a second registration of the same name would
    // fail; a failure is kept too, and later constructors throw as well.
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Procedure::Call;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass);
    }();
    if (atom == 0) {
        throw std::runtime_error("RegisterClassExW failed");
    }
    window_ = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, L"painted", WS_POPUP,
                              bounds.left, bounds.top, bounds.right - bounds.left,
                              bounds.bottom - bounds.top, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_ == nullptr) {
        throw std::runtime_error("CreateWindowExW failed");
    }
    // Has to precede ShowWindow and UpdateWindow, or the first WM_PAINT would find no object to
    // take colours from.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ShowWindow(window_, SW_SHOWNOACTIVATE);
    UpdateWindow(window_);
}

PaintedWindow::~PaintedWindow() {
    DestroyWindow(window_);
}

void PaintedWindow::Repaint(TColor left, TColor right) {
    left_ = left;
    right_ = right;
    InvalidateRect(window_, nullptr, FALSE);
    UpdateWindow(window_);
}

void PumpMessages(std::chrono::milliseconds duration) {
    PumpUntil([] { return false; }, duration);
}

// The clock is read only once the queue is empty, so even a timeout of 0 serves a queued message
// and asks `done` at least once.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (true) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            if (done()) {
                return true;
            }
        }
        if (done()) {
            return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}
