/*
 * Keeps repeating tasks by name and replaces one only when its interval changes. Each task
 * remembers the host's generation from when it was set and does nothing in a later run. A timer
 * that `set` leaves running keeps its old generation, so a new run needs `clear` before the same
 * timers are set again.
 */
#include "Services/System/SystemPollTimers.h"

#include "Services/System/SystemReadHost.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

Scheduler::Duration pollDuration(double seconds)
{
    return std::chrono::duration_cast<Scheduler::Duration>(std::chrono::duration<double>(seconds));
}

} // namespace

void SystemPollTimers::set(const QString &name, double interval, bool needed, std::function<void()> action)
{
    const auto existing = m_timers.find(name);
    if (!needed) {
        if (existing != m_timers.end())
            m_timers.erase(existing);
        return;
    }
    // A timer whose interval stays keeps running, so frequent reads do not reset its phase.
    if (existing != m_timers.end()) {
        if (existing->second.interval == interval)
            return;
        m_timers.erase(existing);
    }
    const qint64 generation = m_host.generation();
    // A fifth of the interval, at most one second: 2 s allows 0.4 s, 30 s allows 1 s.
    const Scheduler::Duration tolerance = std::min(pollDuration(interval / 5), Scheduler::Duration(1s));
    PollTimer timer;
    timer.interval = interval;
    const SystemReadHost &host = m_host;
    timer.task = m_scheduler.every(pollDuration(interval), tolerance, [&host, generation, action = std::move(action)] {
        if (host.isCurrent(generation))
            action();
    });
    m_timers.emplace(name, std::move(timer));
}

QMap<QString, double> SystemPollTimers::intervals() const
{
    QMap<QString, double> timers;
    for (const auto &[name, timer] : m_timers)
        timers.insert(name, timer.interval);
    return timers;
}
