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
    Stopped,    // the user stopped it (the desktop's indicator): final
    Displaced,  // it ended as the displays changed: shared again at once
    Lost,       // anything else: a new share with the kept permission mends it
};

// How close to the end a display change must come to explain it: the
// desktop ends a share as it applies a new layout, and the program hears of
// the change on another connection, a little before or after.
constexpr std::chrono::milliseconds kDisplayChangeNearEnd{2000};

// An end beside a display change is the desktop dropping the streams of
// monitors as the layout changed (moved, resized, rescaled, rotated,
// unplugged), however PipeWire and the portal report it. Otherwise the
// desktop's own stop closes the session while PipeWire and the portal stay;
// anything that breaks PipeWire or the portal, or streams that end with no
// close, is a loss.
ShareEndKind JudgeShareEnding(
    const ShareEnding& ending, std::chrono::steady_clock::time_point endedAt,
    std::optional<std::chrono::steady_clock::time_point> lastDisplayChange);
