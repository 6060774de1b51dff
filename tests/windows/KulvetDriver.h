#pragma once

#include <chrono>
#include <functional>
#include <string>

// Before windows.h, whose CLR_INVALID is a macro.
#include "colour/Color.h"

#include <windows.h>

// Drives a kulvet.exe of its own from outside, as a user would: real input
// through SendInput, and what the window shows read back through its windows'
// texts, the focus and the clipboard. The test's own windows are served while
// it waits (PumpUntil).
class KulvetDriver final {
public:
    // Starts the program (a Unix path, as the build names it) and waits for its window.
    explicit KulvetDriver(const std::string& program);
    ~KulvetDriver();  // ends the program if it still runs
    KulvetDriver(const KulvetDriver&) = delete;
    KulvetDriver& operator=(const KulvetDriver&) = delete;

    HWND Window() const { return window_; }
    DWORD ThreadId() const { return threadId_; }
    DWORD ProcessId() const { return process_.dwProcessId; }
    // The control at these client coordinates of the layout (96 dpi).
    HWND Control(int left, int top) const;
    std::wstring Text(HWND window) const;
    HWND Focus() const;

    // Brings the window to the front, so that keys reach it.
    void Activate() const;
    // A key pressed and released with the modifiers given (VK_CONTROL, ...).
    void Press(WORD key, std::initializer_list<WORD> modifiers = {}) const;
    void Type(const std::wstring& text) const;
    void Click(int x, int y) const;  // screen coordinates
    // Puts the pointer there with no motion report, as another program's SetCursorPos does.
    void MovePointer(int x, int y) const;

    // A top-level window of the program with this class, shown; null when none comes.
    HWND WaitForWindowOfClass(const std::wstring& className,
                              std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
    // Whether the program ends within `timeout`; its exit code in `code`.
    bool WaitForExit(std::chrono::milliseconds timeout, DWORD& code) const;

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
    DWORD threadId_ = 0;
};

// Waits (serving the test's own windows) until `done`; false after `timeout`.
bool WaitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));

std::wstring ClipboardText();
void SetClipboardText(const std::wstring& text);
// The text of a window of another process.
std::wstring WindowTextOf(HWND window);
