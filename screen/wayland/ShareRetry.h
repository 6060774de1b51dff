#pragma once

#include <chrono>

// When to start a lost screen share again: soon after it was lost, then
// twice as long after each failed attempt, but never less often than
// every `kLongest`.
class ShareRetry final {
public:
    static constexpr std::chrono::milliseconds kFirst{500};
    static constexpr std::chrono::milliseconds kLongest{30000};

    // The wait before the next attempt; each call counts one attempt.
    std::chrono::milliseconds NextDelay();
    // The share works again: the next loss starts from the shortest wait.
    void Reset() { attempts_ = 0; }

private:
    int attempts_ = 0;
};
