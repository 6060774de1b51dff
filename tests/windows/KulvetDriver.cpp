/*
 * Runs the program as a separate process and works it from outside. The constructor starts it and
 * finds its main window by process id and class; the other methods rely on the handles and thread
 * id stored there. Input goes through SendInput to whatever window is in front, so Activate
 * belongs before Press or Type. State is read back through window messages, thread information and
 * the clipboard, and waiting goes through PumpUntil.
 */
#include "tests/windows/KulvetDriver.h"

#include <stdexcept>
#include <vector>

#include "tests/windows/PaintedWindow.h"

namespace {

std::wstring WindowsPath(const std::string& unixPath) {
    // Wine's drive Z: is the root of the Unix file system.
    std::wstring path = L"Z:";
    for (const char c : unixPath) {
        // Going through unsigned char keeps a byte above 0x7F from being sign-extended.
        // "/tmp/a.exe" becomes "Z:\tmp\a.exe".
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return path;
}

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Carries the criteria into FindTopLevel and the match back out; found stays null until a window
// fits.
struct Search {
    DWORD processId;
    std::wstring className;
    HWND found;
};

BOOL CALLBACK FindTopLevel(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<Search*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->processId && IsWindowVisible(window) &&
        ClassOf(window) == search->className) {
        search->found = window;
        // FALSE stops the enumeration at the first match. EnumWindows then returns zero as well,
        // so callers look at found and not at its result.
        return FALSE;
    }
    return TRUE;
}

void Send(std::vector<INPUT> inputs) {
    // Events passed in one call are not interleaved with other input, which keeps a key and its
    // modifiers together.
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT Key(WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return PumpUntil(done, timeout);
}

std::wstring WindowTextOf(HWND window) {
    DWORD_PTR length = 0;
    // GetWindowTextW cannot read a control in another process, so the messages are sent directly,
    // with a timeout so that a hung program cannot block the test.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
        return L"<no answer>";
    }
    // WM_GETTEXT counts the terminator in the buffer size but not in its result: "Kulvet" needs 7
    // characters and reports 6, to which the string is then cut.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
    text.resize(copied);
    return text;
}

KulvetDriver::KulvetDriver(const std::string& program) {
    // The quotes keep a path with spaces in one piece, since no separate application name is
    // given. CreateProcessW may write to this buffer, so it must be modifiable.
    std::wstring commandLine = L"\"" + WindowsPath(program) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
        throw std::runtime_error("kulvet.exe did not start");
    }
    Search search{process_.dwProcessId, L"TKulvetForm", nullptr};
    WaitUntil(
        [&] {
            EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        std::chrono::seconds(20));
    if (search.found == nullptr) {
        throw std::runtime_error("the window of kulvet.exe never appeared");
    }
    window_ = search.found;
    threadId_ = GetWindowThreadProcessId(window_, nullptr);
}

KulvetDriver::~KulvetDriver() {
    // A zero wait only asks whether the process still runs. TerminateProcess returns before the
    // process is gone, hence the second wait.
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 1);
        WaitForSingleObject(process_.hProcess, 5000);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

// Finds a child by its exact top-left corner, so a control that is one pixel off is missed and the
// result is null. Nested children are visited too, measured against the main window.
HWND KulvetDriver::Control(int left, int top) const {
    struct Wanted {
        HWND parent;
        POINT at;
        HWND found;
    } wanted{window_, {left, top}, nullptr};
    EnumChildWindows(
        window_,
        [](HWND child, LPARAM data) -> BOOL {
            auto* w = reinterpret_cast<Wanted*>(data);
            RECT bounds;
            GetWindowRect(child, &bounds);
            // Maps both corners from the screen to the main window's client area. With the client
            // origin at (500, 300), a control at (534, 308) becomes (34, 8).
            MapWindowPoints(nullptr, w->parent, reinterpret_cast<POINT*>(&bounds), 2);
            if (bounds.left == w->at.x && bounds.top == w->at.y) {
                w->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&wanted));
    return wanted.found;
}

std::wstring KulvetDriver::Text(HWND window) const {
    return WindowTextOf(window);
}

HWND KulvetDriver::Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // GetFocus would see only the calling thread's focus, so the program's GUI thread is asked.
    // Null means that the query failed or nothing there has the focus.
    return GetGUIThreadInfo(threadId_, &info) ? info.hwndFocus : nullptr;
}

void KulvetDriver::Activate() const {
    if (GetForegroundWindow() != window_) {
        SetForegroundWindow(window_);
        // The switch may take a moment. This returns after three seconds even if the window is not
        // in front.
        WaitUntil([this] { return GetForegroundWindow() == window_; }, std::chrono::seconds(3));
    }
}

void KulvetDriver::Press(WORD key, std::initializer_list<WORD> modifiers) const {
    std::vector<INPUT> inputs;
    for (const WORD modifier : modifiers)
        inputs.push_back(Key(modifier, false));
    inputs.push_back(Key(key, false));
    inputs.push_back(Key(key, true));
    // Modifiers are released in reverse order, after the key. Ctrl+C is sent as Ctrl down, C down,
    // C up, Ctrl up.
    for (auto m = std::rbegin(modifiers); m != std::rend(modifiers); ++m) {
        inputs.push_back(Key(*m, true));
    }
    Send(inputs);
}

void KulvetDriver::Type(const std::wstring& text) const {
    std::vector<INPUT> inputs;
    for (const wchar_t c : text) {
        for (const bool up : {false, true}) {
            INPUT input{};
            input.type = INPUT_KEYBOARD;
            // With KEYEVENTF_UNICODE the scan code holds a UTF-16 unit and the virtual key stays
            // zero, so characters without a key on the layout can be typed.
            input.ki.wScan = c;
            input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
            inputs.push_back(input);
        }
    }
    Send(inputs);
}

void KulvetDriver::Click(int x, int y) const {
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    // Absolute moves span the primary screen in 65536 steps, and the extra 1 offsets rounding. At
    // width 1920, x = 100 gives 3413, which scales back to 99.99 and truncates to 99; 3414 gives
    // 100.
    move.mi.dx = MulDiv(x, 65536, width) + 1;
    move.mi.dy = MulDiv(y, 65536, height) + 1;
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    INPUT down{};
    down.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    INPUT up{};
    up.type = INPUT_MOUSE;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    Send({move, down, up});
}

void KulvetDriver::MovePointer(int x, int y) const {
    SetCursorPos(x, y);
}

HWND KulvetDriver::WaitForWindowOfClass(const std::wstring& className,
                                        std::chrono::milliseconds timeout) const {
    Search search{process_.dwProcessId, className, nullptr};
    WaitUntil(
        [&] {
            // Enumerates afresh on each check, so a window that opens during the wait is found.
            EnumWindows(&FindTopLevel, reinterpret_cast<LPARAM>(&search));
            return search.found != nullptr;
        },
        timeout);
    return search.found;
}

bool KulvetDriver::WaitForExit(std::chrono::milliseconds timeout, DWORD& code) const {
    const bool ended = WaitUntil(
        [this] { return WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0; }, timeout);
    if (ended) {
        // The caller's code is left untouched when the wait times out.
        GetExitCodeProcess(process_.hProcess, &code);
    }
    return ended;
}

std::wstring ClipboardText() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) {
        // A marker rather than an empty string, so a busy clipboard is not mistaken for one
        // without text.
        return L"<clipboard busy>";
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The clipboard owns this memory, so the text is copied out before unlocking and
            // closing.
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

void SetClipboardText(const std::wstring& text) {
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    auto* chars = static_cast<wchar_t*>(GlobalLock(memory));
    text.copy(chars, text.size());
    // wstring::copy adds no terminator, and CF_UNICODETEXT needs one.
    chars[text.size()] = L'\0';
    GlobalUnlock(memory);
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
    } else {
        // The clipboard takes over the memory only through SetClipboardData, so it is still ours
        // to free here.
        GlobalFree(memory);
    }
}
