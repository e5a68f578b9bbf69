#pragma once

#include <chrono>
#include <ctime>

// The processor time the calling thread has used so far. Unlike the wall clock it does not grow
// while the machine runs other work, so a bound on it holds on a loaded machine and still tells
// work that runs away (a scan gone quadratic, a loop that drains a flood) from work that does not.
inline std::chrono::milliseconds threadProcessorTime()
{
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(used.tv_sec)
                                                                 + std::chrono::nanoseconds(used.tv_nsec));
}
