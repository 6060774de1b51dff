#include "screen/wayland/ShareEnding.h"

ShareEndKind JudgeShareEnding(
    const ShareEnding& ending, std::chrono::steady_clock::time_point endedAt,
    std::optional<std::chrono::steady_clock::time_point> lastDisplayChange) {
    if (!ending.sessionClosed || ending.pipeWireGone || ending.portalGone) {
        return ShareEndKind::Lost;
    }
    const bool displaysChanged = lastDisplayChange &&
                                 *lastDisplayChange >= endedAt - kDisplayChangeNearEnd &&
                                 *lastDisplayChange <= endedAt + kDisplayChangeNearEnd;
    return displaysChanged ? ShareEndKind::Lost : ShareEndKind::Stopped;
}
