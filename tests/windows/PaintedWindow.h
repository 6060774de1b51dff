#pragma once

#include <chrono>
#include <functional>

#include "colour/Color.h"

#include <windows.h>

// The colours the tests paint.
constexpr TColor kRed = 0x000000FF;
constexpr TColor kBlue = 0x00FF0000;
constexpr TColor kGreen = 0x0000FF00;
constexpr TColor kYellow = 0x0000FFFF;

// A borderless, topmost window of the test's own, its left half painted in
// one colour and its right half in another, for reading back exact pixels.
class PaintedWindow final {
public:
    PaintedWindow(RECT bounds, TColor left, TColor right);
    ~PaintedWindow();
    PaintedWindow(const PaintedWindow&) = delete;
    PaintedWindow& operator=(const PaintedWindow&) = delete;

    // Paints new colours at once (the window's own WM_PAINT).
    void Repaint(TColor left, TColor right);
    HWND handle() const { return window_; }
    // The first screen column of the right half.
    int boundary() const { return (bounds_.left + bounds_.right) / 2; }

    struct Procedure;

private:
    HWND window_ = nullptr;
    RECT bounds_;
    TColor left_;
    TColor right_;
};

// Serves the thread's messages for `duration`.
void PumpMessages(std::chrono::milliseconds duration);
// Serves messages until `done` answers true (checked after each message and
// at least every 5 ms); false when `timeout` passed first.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
