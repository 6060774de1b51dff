/*
 * Puts off a change under a resting pointer until kRestingGap after the last read.
 */
#include "screen/RestingPace.h"

RestingPace::Clock::time_point RestingPace::ReadAt(Clock::time_point now) const {
    if (!read_ || !Resting(now)) {
        return now;
    }
    const Clock::time_point next = lastRead_ + kRestingGap;
    return next > now ? next : now;
}
