#include "screen/windows/WakeTiming.h"

bool WakeTiming::TakePass(Clock::time_point now) {
    if (!due_ || (passed_ && now - lastPass_ < kMinimumGap)) {
        return false;
    }
    due_ = false;
    passed_ = true;
    lastPass_ = now;
    return true;
}
