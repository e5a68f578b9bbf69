/*
 * Reads wall time through Qt and uptime from CLOCK_BOOTTIME, where 2 s and 5 ns become 2000000005
 * ns.
 */
#include "Base/Clock.h"

#include <time.h>

QDateTime SystemClock::now() const { return QDateTime::currentDateTimeUtc(); }

std::chrono::nanoseconds SystemClock::uptime() const
{
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}
