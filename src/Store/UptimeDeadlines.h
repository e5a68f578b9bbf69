#pragma once

#include "Base/Scheduler.h"

#include <chrono>
#include <functional>

class Clock;

// Instants on the clock's continuous uptime and one-shot wake-ups at them: the store's
// deadlines (a HUD's time on screen, the song-change peek, paused media) keep counting while
// the machine sleeps. Main thread only.
class UptimeDeadlines final
{
public:
    using Instant = std::chrono::nanoseconds;

    // `clock` and `scheduler` must outlive this.
    UptimeDeadlines(const Clock &clock, Scheduler &scheduler);

    Instant now() const;
    // A duration given in seconds, to the nearest nanosecond.
    static Instant seconds(double value);
    static double toSeconds(Instant value);
    // Runs fn once at the deadline, never before it.
    ScheduledTask wakeAt(Instant deadline, std::function<void()> fn) const;

private:
    const Clock &m_clock;
    Scheduler &m_scheduler;
};
