/*
 * Runs a top-level window and passes its messages on to the controls and the menu. The window's
 * user data points to the FormPeer: it is null while the window is being created and again once
 * the form is being destroyed, and messages then get the default treatment. At other times
 * FormProcedure sends them through Dispatch to FormMessage, which finds the control concerned by
 * its window. Layout is kept in units of 96 dpi and scaled by the peer's dpi, which WM_DPICHANGED
 * renews. Placing, centring, menu and tab order are separate calls on the same window.
 */
#include "components/TForm.h"

#include <algorithm>

#include "components/Dispatch.h"
#include "components/TApplication.h"
#include "components/TLabel.h"
#include "components/TMenu.h"
#include "components/win32/ControlEvents.h"
#include "components/win32/FormPeer.h"
#include "components/win32/LabelPeer.h"
#include "components/win32/MenuBar.h"
#include "components/win32/MonitorPlacement.h"
#include "components/win32/NeverMaximised.h"
#include "components/win32/WideText.h"

namespace {

constexpr wchar_t kFormClass[] = L"TKulvetForm";

// The cast holds because TForm's constructor makes a FormPeer.
FormPeer& PeerOf(const TForm& form) {
    return static_cast<FormPeer&>(form.Peer());
}

// Every control again at the window's new dpi, in its fonts.
void PlaceAt(FormPeer& peer, UINT dpi) {
    peer.dpi = dpi;
    for (TControl* control : peer.controls) {
        control->Peer().Place(dpi);
        control->Peer().ApplyFont(*control, dpi);
    }
}

LRESULT FormMessage(FormPeer& peer, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Asked before anything else, since a message handled there must not reach DefWindowProc at
    // the end.
    if (KeepNeverMaximised(window, message, wParam)) {
        return 0;
    }
    switch (message) {
        case WM_COMMAND: {
            const auto notification = HIWORD(wParam);
            // lParam is the control's window for a notification and 0 for a menu or the dialog
            // keys. A menu choice has 0 in the high word, where an accelerator would have 1.
            if (lParam != 0) {
                if (TControl* control = ControlOfWindow(reinterpret_cast<HWND>(lParam))) {
                    ControlCommand(*control, notification);
                }
            } else if (notification == 0) {
                MenuCommand(LOWORD(wParam));
            }
            return 0;  // IDOK and IDCANCEL from the dialog keys: nothing to do
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            // wParam is the device context to paint with and lParam the control's window. Without
            // a brush for the control, the default colours apply.
            if (TControl* control = ControlOfWindow(reinterpret_cast<HWND>(lParam))) {
                if (HBRUSH brush =
                        ControlColors(*control, reinterpret_cast<HDC>(wParam), peer.color)) {
                    return reinterpret_cast<LRESULT>(brush);
                }
            }
            break;
        case WM_ERASEBKGND: {
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, peer.face.For(peer.color));
            // Nonzero tells Windows that the background is done.
            return 1;
        }
        case WM_SETCURSOR:
            if (LOWORD(lParam) == HTCLIENT) {
                // A child window offers this message to its parent before acting on it. TRUE ends
                // the matter, so an edit field with crArrow does not set its own I-beam.
                TControl* control = ControlOfWindow(reinterpret_cast<HWND>(wParam));
                if (control != nullptr && control->Peer().cursor == crArrow) {
                    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
                    return TRUE;
                }
            }
            break;
        case WM_ACTIVATE:
            // The focus comes back to the control that had it, as in a dialog.
            if (LOWORD(wParam) == WA_INACTIVE) {
                HWND focus = GetFocus();
                if (focus != nullptr && IsChild(window, focus)) {
                    // Kept only if the focus is inside this window; otherwise the earlier control
                    // stays remembered.
                    peer.focused = focus;
                }
            } else if (peer.focused != nullptr && IsWindow(peer.focused)) {
                SetFocus(peer.focused);
                // DefWindowProc would give the focus to the form's window itself, so it is left
                // out here.
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            // The high word is the new dpi. The controls are laid out for it before the window
            // takes the size Windows suggests.
            PlaceAt(peer, HIWORD(wParam));
            SetWindowPos(window, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DISPLAYCHANGE: {
            // A monitor removed or made smaller may leave the window where no
            // monitor is any more: it comes back onto the primary one.
            RECT outer;
            GetWindowRect(window, &outer);
            const POINT at = KeptOnAMonitor(outer, MonitorRects(), PrimaryMonitorRect());
            // Moved only if the place came out different; a window still on a monitor stays where
            // the user put it.
            if (at.x != outer.left || at.y != outer.top) {
                SetWindowPos(window, nullptr, at.x, at.y, 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            break;
        }
        case WM_CLOSE: {
            // Found out before the window is destroyed. Only the window goes here; the TForm
            // object lives on.
            const bool main = Application != nullptr && Application->MainForm() == &peer.form;
            DestroyWindow(window);
            if (main) {
                PostQuitMessage(0);  // closing the main window ends the program
            }
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* peer = reinterpret_cast<FormPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // CreateWindowEx sends its first messages before the peer can be stored, so they end here.
    if (peer == nullptr) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Starts at 0 so that there is a defined answer even if FormMessage does not get as far as
    // giving one.
    LRESULT result = 0;
    Dispatch([&] { result = FormMessage(*peer, window, message, wParam, lParam); });
    return result;
}

HWND CreateFormWindow() {
    // The static makes the class registered once, at the first form; later forms use the same
    // class.
    static const ATOM atom = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &FormProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kFormClass;
        return RegisterClassExW(&windowClass);
    }();
    (void)atom;
    // At the primary monitor's origin, so that it takes that monitor's dpi.
    return CreateWindowExW(FormPeer::kExStyle, kFormClass, L"", FormPeer::kStyle, 0, 0, 0, 0,
                           nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

}  // namespace

// The base is built first, so the window exists before dpi is read from it. The form is still
// under construction here: its reference is stored, not used.
FormPeer::FormPeer(TForm& form) : TControlPeer(CreateFormWindow()), form(form) {
    dpi = DpiOf(Window());
    // From here on the window's messages reach the form.
    SetWindowLongPtrW(Window(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

// Climbs the parents to the topmost control, so it works at any depth of nesting. Null if that
// control is not a form.
FormPeer* FormPeerOf(const TControl& control) {
    const TControl* top = &control;
    while (top->Parent() != nullptr) {
        top = top->Parent();
    }
    return dynamic_cast<FormPeer*>(&top->Peer());
}

TForm::TForm(std::string name, TComponent*)
    : TWinControl(std::move(name), nullptr, std::make_unique<FormPeer>(*this)) {
    SetVisible(false);
}

TForm::~TForm() {
    // The window and its controls' windows go first, while the components
    // their last messages would reach exist.
    HWND window = Peer().Window();
    // Cleared first, so that the messages DestroyWindow sends to this window no longer reach
    // FormMessage.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
}

void TForm::SetCaption(const AnsiString& caption) {
    SetWindowTextW(Peer().Window(), ToWide(caption).c_str());
}

void TForm::ResizeToClient() {
    FormPeer& peer = PeerOf(*this);
    // A client width of 400 at 144 dpi gives 400 * 144 / 96 = 600 pixels; the frame and one line
    // of menu are then added around it.
    RECT outer{0, 0, MulDiv(ClientWidth(), static_cast<int>(peer.dpi), 96),
               MulDiv(ClientHeight(), static_cast<int>(peer.dpi), 96)};
    AdjustWindowRectExForDpi(&outer, FormPeer::kStyle, menu_ != nullptr, FormPeer::kExStyle,
                             peer.dpi);
    SetWindowPos(peer.Window(), nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wraps takes more than its one line: the client keeps its size.
    RECT client;
    GetClientRect(peer.Window(), &client);
    // If 600 pixels were wanted and a second menu line leaves 580, the window grows by the missing
    // 20. This shows only when the menu is already on the window.
    const int missing = MulDiv(ClientHeight(), static_cast<int>(peer.dpi), 96) - client.bottom;
    if (missing > 0) {
        SetWindowPos(peer.Window(), nullptr, 0, 0, outer.right - outer.left,
                     outer.bottom - outer.top + missing,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TForm::SetColor(TColor color) {
    PeerOf(*this).color = color;
    InvalidateRect(Peer().Window(), nullptr, TRUE);
}

// menu_ must be set, as it is dereferenced. A menu assigned to a window is destroyed by Windows
// together with it.
void TForm::AttachMenu() {
    ::SetMenu(Peer().Window(), BuildMenuBar(*menu_, Peer().Window()));
}

void TForm::Show() {
    HWND window = Peer().Window();
    // Later calls leave the window where it was last, even if the user has moved it.
    if (!centred_) {
        centred_ = true;
        // Centred once on the primary monitor by the whole window's size.
        RECT outer;
        GetWindowRect(window, &outer);
        const POINT at =
            CentredOn(PrimaryMonitorRect(), {outer.right - outer.left, outer.bottom - outer.top});
        SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    // Read after showing, because the activation may already have put the focus back on a
    // remembered control; that one is then kept.
    HWND focus = GetFocus();
    if (TControl* first = FirstTabStop();
        first != nullptr && (focus == nullptr || !IsChild(window, focus))) {
        SetFocus(first->Peer().Window());
    }
}

void TForm::Close() {
    // Sent, not posted: the window is gone when this returns, by the same path as when the user
    // closes it.
    SendMessageW(Peer().Window(), WM_CLOSE, 0, 0);
}

void TForm::ApplyTabOrder() {
    // The dialog keys take Tab through the windows in their order; a label
    // goes right before the control it heads.
    std::vector<LabelPeer*> labels;
    for (const auto& component : components_) {
        if (auto* label = dynamic_cast<TLabel*>(component.get())) {
            labels.push_back(&static_cast<LabelPeer&>(label->Peer()));
        }
    }
    // The first window goes to the top and each next one right behind the one before. Controls A
    // and B with a label L for A end up as L, A, B.
    HWND previous = HWND_TOP;
    const auto putNext = [&previous](HWND window) {
        SetWindowPos(window, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = window;
    };
    for (TControl* control : ControlsInTabOrder()) {
        for (LabelPeer* label : labels) {
            if (label->focusControl == control) {
                putNext(label->Window());
            }
        }
        putNext(control->Peer().Window());
    }
}
