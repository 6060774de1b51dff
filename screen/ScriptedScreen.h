#pragma once

#include <functional>

#include "screen/ScreenBackend.h"

// A stand-in screen for tests: a pointer and pixels set by the test, with a
// count of every read.
class ScriptedScreen final : public ScreenBackend {
public:
    struct State {
        TPoint pointer;
        bool pointerReadable = true;
        std::function<TColor(int x, int y)> pixel = [](int, int) { return clBlack; };
        // A screen that reports its changes: passes read only after `changed`
        // is set. Otherwise every pass reads.
        bool reportsChanges = false;
        bool changed = false;
        int cursorReads = 0;
        int pixelReads = 0;
    };

    // The state lives with the test, so it can be changed after installation.
    explicit ScriptedScreen(State& state) : state_(state) {}

    bool ReadCursorPos(TPoint& point) override;
    TColor ReadPixel(int x, int y) override;
    bool TakeChange() override;

private:
    State& state_;
};
