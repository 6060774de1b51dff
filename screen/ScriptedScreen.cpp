/*
 * Answers every read from the test's own state object, counting each attempt before answering, so
 * failed pointer reads are counted too.
 */
#include "screen/ScriptedScreen.h"

#include <utility>

bool ScriptedScreen::ReadCursorPos(TPoint& point) {
    ++state_.cursorReads;
    if (state_.pointerReadable) {
        point = state_.pointer;
    }
    return state_.pointerReadable;
}

TColor ScriptedScreen::ReadPixel(int x, int y) {
    ++state_.pixelReads;
    return state_.pixel(x, y);
}

bool ScriptedScreen::TakeChange() {
    return !state_.reportsChanges || std::exchange(state_.changed, false);
}
