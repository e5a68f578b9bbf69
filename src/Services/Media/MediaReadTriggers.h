#pragma once

#include "Base/Scheduler.h"
#include "Platform/Platform.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <chrono>
#include <functional>
#include <optional>

class Clock;
class NowPlayingSource;
struct MediaGeneration;

// What starts a read pass besides a direct request: the announcements that the playing media may
// have changed (the host's now-playing source, the private framework, the workspace), the poll timer at the cadence the state calls for, and one delayed
// re-read at a time. Each runs the owner's hooks; the timers only while reading runs, the delayed
// re-read only in the generation it was asked in. Main thread only.
class MediaReadTriggers final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaReadTriggers)
public:
    struct Hooks
    {
        // One pass.
        std::function<void()> refresh;
        // A change the system announced.
        std::function<void()> announced;
        // Asks the adapter for a fresh frame.
        std::function<void()> wakeAdapter;
    };

    // Seconds between polls while something is available, and while nothing is.
    static constexpr std::chrono::seconds PlayingPoll{4};
    static constexpr std::chrono::seconds IdlePoll{15};

    // The clock, the scheduler, the services in `platform` and the generation must outlive the
    // triggers.
    MediaReadTriggers(const Clock &clock, Scheduler &scheduler, const Platform &platform,
                      const MediaGeneration &generation, Hooks hooks, QObject *parent = nullptr);

    // Announcements: applications launched and ended, the wake from sleep, every change `source`
    // announces and, when names are given, the now-playing framework's notifications of those
    // names.
    void observe(const std::optional<QStringList> &frameworkNotifications, NowPlayingSource *source = nullptr);
    void stopObserving();

    // Keeps the poll timer at the cadence that fits: 4 s while media is available, else 15 s.
    void poll(bool available);
    void stopPolling();

    // One delayed refresh at a time: a re-read due sooner is never put off by a later request.
    // `wakeAdapter` first asks the adapter for a fresh frame.
    void scheduleRefresh(double seconds, bool wakeAdapter);
    bool adapterRefreshRequested() const { return m_adapterRefreshRequested; }
    void cancelDelayedRefresh() { m_delayedRefresh.cancel(); }
    // Cancels the delayed refresh and forgets the wake asked for with it.
    void abandonDelayedRefresh();

private:
    const Clock &m_clock;
    Scheduler &m_scheduler;
    Platform m_platform;
    const MediaGeneration &m_generation;
    Hooks m_hooks;
    QList<QMetaObject::Connection> m_observers;
    ScheduledTask m_pollTimer;
    Scheduler::Duration m_pollInterval{0};
    ScheduledTask m_delayedRefresh;
    double m_delayedRefreshDeadline = 0;
    bool m_adapterRefreshRequested = false;
};
