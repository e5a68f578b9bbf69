/*
 * Turns change announcements, a repeating timer and single delayed re-reads into calls of the
 * owner's hooks. Announcement connections are kept in one list so they can be dropped together,
 * and the timer callbacks reach the object through a QPointer. Polling starts only while the
 * generation is running; a delayed re-read carries the generation id it was asked in. A requested
 * adapter wake is a flag of its own, so it outlives the replacement of the delayed task.
 */
#include "Services/Media/MediaReadTriggers.h"

#include "Base/Clock.h"
#include "Platform/Applications.h"
#include "Platform/NowPlayingFramework.h"
#include "Platform/NowPlayingSource.h"
#include "Platform/Workspace.h"
#include "Services/Media/MediaGeneration.h"

#include <QtCore/QPointer>

#include <cmath>
#include <utility>

MediaReadTriggers::MediaReadTriggers(const Clock &clock, Scheduler &scheduler, const Platform &platform,
                                     const MediaGeneration &generation, Hooks hooks, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_platform(platform),
      m_generation(generation),
      m_hooks(std::move(hooks))
{
}

// Connections are added to those already held, so call stopObserving() before observing again;
// otherwise one announcement runs the hook twice.
void MediaReadTriggers::observe(const std::optional<QStringList> &frameworkNotifications, NowPlayingSource *source)
{
    const auto announced = [this] { m_hooks.announced(); };
    if (source)
        m_observers.append(connect(source, &NowPlayingSource::changed, this, announced));
    // Observed even when the framework could not register: another way may still post them.
    if (NowPlayingFramework *framework = m_platform.nowPlaying; framework && frameworkNotifications) {
        m_observers.append(connect(framework, &NowPlayingFramework::notificationPosted, this,
                                   [this, names = *frameworkNotifications](const QString &name) {
                                       if (names.contains(name))
                                           m_hooks.announced();
                                   }));
    }
    if (Applications *applications = m_platform.applications) {
        m_observers.append(connect(applications, &Applications::applicationLaunched, this, announced));
        m_observers.append(connect(applications, &Applications::applicationTerminated, this, announced));
    }
    if (Workspace *workspace = m_platform.workspace)
        m_observers.append(connect(workspace, &Workspace::didWake, this, announced));
}

void MediaReadTriggers::stopObserving()
{
    for (const auto &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
}

void MediaReadTriggers::poll(bool available)
{
    if (!m_generation.running)
        return;
    const Scheduler::Duration interval = available ? Scheduler::Duration(PlayingPoll) : Scheduler::Duration(IdlePoll);
    // A timer already at this cadence is left alone, since restarting it on each call would keep
    // putting the next tick off.
    if (m_pollTimer.isActive() && interval == m_pollInterval)
        return;
    m_pollInterval = interval;
    QPointer<MediaReadTriggers> self(this);
    m_pollTimer = m_scheduler.every(interval, interval / 5, [self] {
        if (self)
            self->m_hooks.refresh();
    });
}

void MediaReadTriggers::stopPolling()
{
    m_pollTimer.cancel();
    m_pollInterval = Scheduler::Duration{0};
}

void MediaReadTriggers::abandonDelayedRefresh()
{
    m_delayedRefresh.cancel();
    m_adapterRefreshRequested = false;
}

void MediaReadTriggers::scheduleRefresh(double seconds, bool wakeAdapter)
{
    // Noted before the deadline check, so a request dropped in favour of the pending refresh still
    // gets its wake when that one fires.
    if (wakeAdapter)
        m_adapterRefreshRequested = true;
    // With a refresh due at uptime 100.5, a request at 100.2 for 1 s (101.2) is dropped, while one
    // for 0.1 s (100.3) takes over.
    const double deadline = m_clock.uptimeSeconds() + seconds;
    // One delayed refresh at a time. A newer request replaces the pending one unless that would
    // put it off: a re-read due sooner is never pushed out by a later request.
    if (m_delayedRefresh.isActive() && m_delayedRefreshDeadline <= deadline)
        return;
    m_delayedRefreshDeadline = deadline;
    QPointer<MediaReadTriggers> self(this);
    // Copied now, because m_generation is a reference and could show a newer id by the time the
    // task fires.
    const QUuid generation = m_generation.id;
    m_delayedRefresh = m_scheduler.after(std::chrono::milliseconds(std::llround(std::max(0.0, seconds) * 1000)),
                                         [self, generation] {
                                             if (!self || !self->m_generation.isCurrent(generation))
                                                 return;
                                             // Cleared before the hooks run, so a hook that calls
                                             // scheduleRefresh() does not lose to this task's past
                                             // deadline.
                                             self->m_delayedRefresh = ScheduledTask();
                                             if (std::exchange(self->m_adapterRefreshRequested, false))
                                                 self->m_hooks.wakeAdapter();
                                             self->m_hooks.refresh();
                                         });
}
