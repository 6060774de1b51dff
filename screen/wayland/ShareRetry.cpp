/*
 * Works out each wait afresh from the attempt count.
 */
#include "screen/wayland/ShareRetry.h"

#include <algorithm>

std::chrono::milliseconds ShareRetry::NextDelay() {
    std::chrono::milliseconds delay = kFirst;
    for (int i = 0; i < attempts_ && delay < kLongest; ++i) {
        delay *= 2;
    }
    ++attempts_;
    // The seventh call doubles to 32000 ms, cut here to 30000.
    return std::min(delay, kLongest);
}
