#pragma once

#include <algorithm>
#include <functional>
#include <time.h>

// The main thread's turns in one benchmark iteration, timed by the thread's own CPU clock so that
// time spent waiting for a worker, or preempted by other programs, does not count.
class BenchTurns
{
public:
    void run(const std::function<void()> &work)
    {
        const double from = threadMilliseconds();
        work();
        const double spent = threadMilliseconds() - from;
        m_total += spent;
        m_longest = std::max(m_longest, spent);
    }
    double total() const { return m_total; }
    double longest() const { return m_longest; }

private:
    static double threadMilliseconds()
    {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

    double m_total = 0;
    double m_longest = 0;
};
