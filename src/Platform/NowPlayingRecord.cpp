/*
 * Estimates the current playback position from the last sample, kept within the item.
 */
#include "Platform/NowPlayingRecord.h"

#include <algorithm>
#include <cmath>

double NowPlayingPosition::at(std::chrono::nanoseconds uptime, double duration) const
{
    double position = elapsed;
    if (rate > 0) {
        const double age = std::chrono::duration<double>(uptime - sampledAt).count();
        // A time before the sample counts as age 0; elapsed 10, rate 2 and age 3 give 16.
        const double carried = position + rate * std::max(0.0, age);
        if (std::isfinite(carried))
            position = carried;
    }
    if (duration > 0)
        position = std::min(position, duration);
    return std::max(0.0, position);
}
