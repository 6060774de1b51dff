#pragma once

#include <chrono>
#include <optional>
#include <string>

// What ended a running screen share, gathered for a moment after it ended.
struct ShareEnding {
    bool sessionClosed = false;  // the desktop closed the session
    bool pipeWireGone = false;   // the connection to PipeWire broke
    bool portalGone = false;     // the portal left the session bus
    bool streamsEnded = false;   // every stream ended or failed
    std::string reason;          // the first one said
};

enum class ShareEndKind {
    Stopped,  // the user stopped it (the desktop's indicator): final
    Lost,     // anything else: a new share with the kept permission mends it
};

// How close to the end a display change must come to explain it: the
// desktop ends a share as it applies a new layout, and the program hears of
// the change on another connection, a little before or after.
constexpr std::chrono::milliseconds kDisplayChangeNearEnd{2000};

// The desktop's own stop closes the session while PipeWire and the portal
// stay and the displays stay as they were. The same close beside a display
// change is the desktop dropping a monitor's stream as the layout changed
// (moved, resized, rescaled, rotated, unplugged): a loss, as is anything
// that breaks PipeWire or the portal, or streams that end with no close.
ShareEndKind JudgeShareEnding(
    const ShareEnding& ending, std::chrono::steady_clock::time_point endedAt,
    std::optional<std::chrono::steady_clock::time_point> lastDisplayChange);
