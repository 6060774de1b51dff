/*
 * Wraps the native single-line edit field. A subclass procedure turns key and mouse messages into
 * OnKeyUp and OnClick, and EditCommand turns EN_CHANGE into OnChange after reducing the text to
 * what CP932 can hold. The field can also stand as a patch of colour for screen readers: once
 * ShowAsPicture has run, a colour change rewrites the description at once, while the notice to
 * readers is held back to one per interval. The flags and times for this live in EditPeer, which
 * the procedure and the methods share.
 */
#include "components/TEdit.h"

#include "components/Dispatch.h"
#include "components/win32/Accessibility.h"
#include "components/win32/Colors.h"
#include "components/win32/ControlEvents.h"
#include "components/win32/ControlPeer.h"
#include "components/win32/WideText.h"

#include <commctrl.h>

#include <utility>

namespace {

// The most a single-line edit field of the classic controls holds.
constexpr WPARAM kTextLimit = 32767;

class EditPeer final : public TControlPeer {
public:
    explicit EditPeer(HWND parent)
        : TControlPeer(CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                       WS_CHILD | WS_VISIBLE | ES_LEFT | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                       parent, reinterpret_cast<HMENU>(NextControlId()),
                                       GetModuleHandleW(nullptr), nullptr)) {
        // The limit holds for typing and pasting; text set by SetWindowText is not cut by it.
        SendMessageW(Window(), EM_SETLIMITTEXT, kTextLimit, 0);
    }
    ~EditPeer() override {
        if (picture) {
            ClearAccessibleAnnotations(Window());
        }
    }

    ColorBrush brush;
    bool pressed = false;      // the left button went down on the field
    bool normalizing = false;  // putting back a text CP932 holds
    // While the field is a picture: its description and when readers were last told.
    std::function<AnsiString(TColor)> describe;
    std::chrono::milliseconds noticeInterval{0};
    bool picture = false;
    // In milliseconds of GetTickCount64. The starting 0 makes the first colour change count as
    // long overdue, so it is told at once.
    ULONGLONG lastNotice = 0;
    // True while the notice timer runs, so that further changes do not start it afresh and push
    // the notice back.
    bool noticeWaiting = false;
};

constexpr UINT_PTR kNoticeTimer = 1;
constexpr UINT_PTR kSubclassId = 1;

// The cast holds because TEdit's constructor gives every field an EditPeer.
EditPeer& PeerOf(const TEdit& edit) {
    return static_cast<EditPeer&>(edit.Peer());
}

// The buffer has one place more for the terminator, and is then cut to what was copied: "abc"
// takes 4 places and ends with 3.
std::wstring WindowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The described colour is the painted one: a system colour by its value, an unknown index as black.
TColor PaintedTColor(TColor color) {
    return static_cast<TColor>(PaintedColor(color));
}

// Both the direct notice and the delayed one come through here, so the interval is counted from
// whichever was last.
void TellReaders(TEdit& edit) {
    EditPeer& peer = PeerOf(edit);
    peer.lastNotice = GetTickCount64();
    peer.noticeWaiting = false;
    NotifyDescriptionChanged(peer.Window());
}

LRESULT CALLBACK EditProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
    auto* edit = reinterpret_cast<TEdit*>(data);
    switch (message) {
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            // The field handles the key first, so the handler already sees its result.
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            Word key = static_cast<Word>(wParam);
            FireEvent(edit->OnKeyUp, edit, key, HeldShiftState());
            return result;
        }
        case WM_LBUTTONDOWN:
            PeerOf(*edit).pressed = true;
            break;
        case WM_LBUTTONUP: {
            const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
            RECT client;
            GetClientRect(window, &client);
            // The halves are signed: with the mouse captured, a release left of the field may give
            // 0xFFFB, which must read as -5 and not 65531.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            // A click needs the press and the release on the field. The exchange clears the flag
            // even when the release falls outside, so a stale press cannot count for a later
            // release.
            if (std::exchange(PeerOf(*edit).pressed, false) && PtInRect(&client, at)) {
                FireEvent(edit->OnClick, edit);
            }
            return result;
        }
        case WM_TIMER:
            if (wParam == kNoticeTimer) {
                // A window timer repeats until it is killed; this one is to fire once.
                KillTimer(window, kNoticeTimer);
                TellReaders(*edit);
                return 0;
            }
            break;
        case WM_NCDESTROY:
            // The subclass has to come off before the window is gone, and this is the last message
            // it gets.
            RemoveWindowSubclass(window, &EditProcedure, kSubclassId);
            break;
        default:
            break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace

TEdit::TEdit(std::string name, TWinControl* parent)
    : TWinControl(std::move(name), parent, std::make_unique<EditPeer>(ParentWindowOf(parent))) {
    // The procedure gets the object back from this pointer, so the TEdit must stay at its address
    // while the subclass is in place.
    SetWindowSubclass(Peer().Window(), &EditProcedure, kSubclassId,
                      reinterpret_cast<DWORD_PTR>(this));
}

AnsiString TEdit::Text() const {
    return FromWide(WindowText(Peer().Window()));
}

void TEdit::WriteText(const AnsiString& text) {
    // The field tells of the change (EN_CHANGE) before SetWindowText returns.
    SetWindowTextW(Peer().Window(), ToWide(text).c_str());
}

void TEdit::ColorChanged() {
    EditPeer& peer = PeerOf(*this);
    InvalidateRect(peer.Window(), nullptr, TRUE);
    if (!peer.picture) {
        return;
    }
    // The description follows each change at once; only the notice below is held back.
    SetAccessibleText(peer.Window(), AccessibleText::Description,
                      ToWide(peer.describe(PaintedTColor(color_))));
    // With an interval of 500 ms and the last notice 200 ms ago, the timer is set for the
    // remaining 300 ms. Changes made in that time only renew the description, and the one notice
    // covers them all.
    const ULONGLONG since = GetTickCount64() - peer.lastNotice;
    const auto interval = static_cast<ULONGLONG>(peer.noticeInterval.count());
    if (since >= interval) {
        TellReaders(*this);
    } else if (!peer.noticeWaiting) {
        // The last change is always told, once the interval has passed.
        peer.noticeWaiting = true;
        SetTimer(peer.Window(), kNoticeTimer, static_cast<UINT>(interval - since), nullptr);
    }
}

void TEdit::FontColorChanged() {
    InvalidateRect(Peer().Window(), nullptr, TRUE);
}

// The two borders exclude each other: the sunken edge is an extended style, the flat line a plain
// one.
void TEdit::SetCtl3D(bool ctl3D) {
    HWND window = Peer().Window();
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    SetWindowLongPtrW(window, GWL_STYLE, ctl3D ? style & ~WS_BORDER : style | WS_BORDER);
    SetWindowLongPtrW(window, GWL_EXSTYLE,
                      ctl3D ? exStyle | WS_EX_CLIENTEDGE : exStyle & ~WS_EX_CLIENTEDGE);
    // Windows keeps the old frame after a style change until SWP_FRAMECHANGED makes it work the
    // frame out anew.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TEdit::ShowAsPicture(std::function<AnsiString(TColor)> describe,
                          std::chrono::milliseconds noticeInterval) {
    // describe is called right here and at each later colour change, so it must not be empty.
    EditPeer& peer = PeerOf(*this);
    peer.describe = std::move(describe);
    peer.noticeInterval = noticeInterval;
    peer.picture = true;
    SetAccessibleRoleGraphic(peer.Window());
    SetAccessibleText(peer.Window(), AccessibleText::Description,
                      ToWide(peer.describe(PaintedTColor(color_))));
}

void TEdit::SelectAll() {
    SendMessageW(Peer().Window(), EM_SETSEL, 0, -1);
}

void TEdit::CopyToClipboard() {
    SendMessageW(Peer().Window(), WM_COPY, 0, 0);
}

void TEdit::PasteFromClipboard() {
    // Text only, and only text that is there: the field's own paste would
    // empty the selection for an empty text.
    bool hasText = false;
    // If another program holds the clipboard open, hasText stays false and nothing is pasted.
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && OpenClipboard(Peer().Window())) {
        if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
                hasText = text[0] != L'\0';
                GlobalUnlock(data);
            }
        }
        // Closed before WM_PASTE is sent, because the field opens the clipboard itself to paste.
        CloseClipboard();
    }
    if (hasText) {
        SendMessageW(Peer().Window(), WM_PASTE, 0, 0);
    }
}

void TEdit::MoveCaretToEnd() {
    const auto length = static_cast<WPARAM>(GetWindowTextLengthW(Peer().Window()));
    // Start and end are equal, so nothing is left selected and the caret stands behind the last
    // character.
    SendMessageW(Peer().Window(), EM_SETSEL, length, static_cast<LPARAM>(length));
}

// The form's window hands on the field's notifications and colours.
void EditCommand(TEdit& edit, WORD notification) {
    if (notification != EN_CHANGE) {
        return;
    }
    EditPeer& peer = PeerOf(edit);
    // The SetWindowText below raises EN_CHANGE again from within; this return keeps OnChange to
    // one call for one change.
    if (peer.normalizing) {
        return;
    }
    // The field holds what a CP932 field can: characters CP932 lacks become "?".
    HWND window = peer.Window();
    const std::wstring text = WindowText(window);
    // There and back through CP932: a Hangul syllable between "a" and "b" comes back as "a?b",
    // which differs and is written to the field.
    const std::wstring held = ToWide(FromWide(text));
    if (held != text) {
        DWORD start = 0;
        DWORD end = 0;
        // Setting the text moves the caret to the start, so the selection is read before and put
        // back after. Without this, typing would go on at the front.
        SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        peer.normalizing = true;
        SetWindowTextW(window, held.c_str());
        peer.normalizing = false;
        SendMessageW(window, EM_SETSEL, start, end);
    }
    // Fired last, so that a handler reading Text gets the reduced text.
    FireEvent(edit.OnChange, &edit);
}

HBRUSH EditColors(TEdit& edit, HDC dc) {
    SetTextColor(dc, PaintedColor(edit.FontColor()));
    SetBkColor(dc, PaintedColor(edit.Color()));
    // The system does not free a brush returned for a colour message, so it comes from the peer
    // and not from a new one for each paint.
    return PeerOf(edit).brush.For(edit.Color());
}
