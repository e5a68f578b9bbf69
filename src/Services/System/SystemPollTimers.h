#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QMap>
#include <QtCore/QString>

#include <functional>
#include <map>

class SystemReadHost;

// The system controller's polling timers, by name, for the parts that cannot be observed. Each
// runs its action only within the run it was set in.
class SystemPollTimers final
{
public:
    // `scheduler` and `host` must outlive the timers.
    SystemPollTimers(Scheduler &scheduler, const SystemReadHost &host) : m_scheduler(scheduler), m_host(host) { }
    Q_DISABLE_COPY_MOVE(SystemPollTimers)

    // Runs `action` every `interval` seconds while `needed`, else stops the timer of that name.
    void set(const QString &name, double interval, bool needed, std::function<void()> action);
    void clear() { m_timers.clear(); }
    // The timers now running, with their intervals in seconds.
    QMap<QString, double> intervals() const;

private:
    struct PollTimer
    {
        ScheduledTask task;
        double interval = 0;
    };

    Scheduler &m_scheduler;
    const SystemReadHost &m_host;
    std::map<QString, PollTimer> m_timers;
};
