/*
 * Sorts a share's end into one kind, letting a nearby display change outweigh every reported
 * cause.
 */
#include "screen/wayland/ShareEnding.h"

ShareEndKind JudgeShareEnding(
    const ShareEnding& ending, std::chrono::steady_clock::time_point endedAt,
    std::optional<std::chrono::steady_clock::time_point> lastDisplayChange) {
    // The window includes both edges: a change exactly 2000 ms after the end still counts.
    const bool displaysChanged = lastDisplayChange &&
                                 *lastDisplayChange >= endedAt - kDisplayChangeNearEnd &&
                                 *lastDisplayChange <= endedAt + kDisplayChangeNearEnd;
    if (displaysChanged) {
        return ShareEndKind::Displaced;
    }
    return ending.sessionClosed && !ending.pipeWireGone && !ending.portalGone
               ? ShareEndKind::Stopped
               : ShareEndKind::Lost;
}
