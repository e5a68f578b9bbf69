// The countdown timer with its wake-up at the end and its native notification.

#include "Services/Activities/ActivityTimer.h"

#include "Base/Clock.h"
#include "Base/Json.h"
#include "Base/Published.h"
#include "Models/HUD.h"
#include "Platform/NativeNotifications.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityStorage.h"

#include <QtCore/QPointer>

#include <cmath>

namespace {

// A countdown whose end has passed fires this long after it was armed.
constexpr qint64 MinimumCountdownMs = 10;

// The prefix has to stay the one isTimerNotificationIdentifier() tests for, or
// removeNotification() would skip the timer's own notifications.
QString newTimerIdentifier() { return QStringLiteral("Tessaryn.timer.") + Json::uuidText(QUuid::createUuid()); }

} // namespace

ActivityTimer::ActivityTimer(const Clock &clock, Scheduler &scheduler, ActivityStorage &storage,
                             ActivityNotifications &notifications, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_storage(storage),
      m_notifications(notifications)
{
}

ActivityTimer::~ActivityTimer() = default;

QString ActivityTimer::timerFileName() { return QStringLiteral("activity-timer.json"); }

QString ActivityTimer::timerDurationText()
{
    return QStringLiteral("Choose a timer duration greater than zero and no longer than one year.");
}

QString ActivityTimer::timerFinishedTitle() { return QStringLiteral("Timer finished"); }

QString ActivityTimer::timerFinishedBody() { return QStringLiteral("Your Tessaryn timer has finished."); }

// Activating arms nothing by itself: a running countdown gets its wake-up from the next
// followClock() or updateCountdown(). Deactivating drops only the wake-up; the state and the
// native notification stay.
void ActivityTimer::setActive(bool active)
{
    m_active = active;
    if (!active)
        m_countdown.cancel();
}

void ActivityTimer::followClock()
{
    // Raised before update(), so that listeners to the change it publishes already read the new
    // revision.
    ++m_clockRevision;
    update();
    updateCountdown();
}

void ActivityTimer::setState(const TimerState &timer, const QUuid &run)
{
    Q_EMIT objectWillChange();
    m_timer = timer;
    m_activityIdentifier = run;
    Q_EMIT timerChanged(m_timer);
}

bool ActivityTimer::save() { return m_storage.save(m_timer, timerFileName()); }

// restore() also applies this to an identifier read from the saved file, so that only one of the
// timer's own form is ever used to withdraw a notification.
bool ActivityTimer::isTimerNotificationIdentifier(QStringView text)
{
    constexpr QStringView prefix = u"Tessaryn.timer.";
    return text.startsWith(prefix) && Json::isUUIDText(text.mid(prefix.size()));
}

void ActivityTimer::publish(const TimerState &timer)
{
    publishAlways(this, m_timer, timer, &ActivityTimer::timerChanged);
}

void ActivityTimer::start(double seconds)
{
    // Comes first because the one-time restore publishes the saved timer; run any later, it would
    // replace the new countdown.
    m_storage.loadIfNeeded();
    // A refused duration leaves the present countdown as it is. Exactly one year is still
    // accepted.
    if (!std::isfinite(seconds) || seconds <= 0 || seconds > MaximumTimerSeconds) {
        m_storage.setLastError(timerDurationText());
        return;
    }
    // Has to precede publish(): the old identifier is read from m_timer, and once that is replaced
    // the old notification could no longer be withdrawn.
    removeNotification(true);
    m_activityIdentifier = QUuid::createUuid();
    TimerState timer;
    timer.running = true;
    timer.remaining = seconds;
    timer.duration = seconds;
    // Rounded to whole milliseconds: 1.5 seconds gives 1500. 0.0004 seconds gives 0, so the end is
    // already reached and the wake-up comes after MinimumCountdownMs.
    timer.endsAt = m_clock.now().addMSecs(qint64(std::llround(seconds * 1000)));
    timer.notificationIdentifier = newTimerIdentifier();
    publish(timer);
    // A failed save has reported itself; the countdown runs all the same.
    save();
    updateCountdown();
    scheduleNotification();
}

void ActivityTimer::pause()
{
    m_storage.loadIfNeeded();
    // A countdown whose end has passed finishes here instead of pausing.
    update();
    if (!m_timer.running)
        return;
    removeNotification(true);
    // update() has just refreshed the time left, so the copy carries it: 60 seconds paused after
    // 20 keeps remaining 40 and duration 60, which resume() starts from.
    TimerState timer = m_timer;
    timer.running = false;
    timer.endsAt.reset();
    timer.notificationIdentifier.reset();
    publish(timer);
    save();
    updateCountdown();
}

void ActivityTimer::resume()
{
    m_storage.loadIfNeeded();
    const TimerState &current = m_timer;
    // A finished or idle timer has 0 left and is turned away here, as is a running one.
    if (current.running || !std::isfinite(current.remaining) || current.remaining <= 0
        || current.remaining > current.duration || current.duration > MaximumTimerSeconds)
        return;
    TimerState timer = current;
    timer.running = true;
    timer.endsAt = m_clock.now().addMSecs(qint64(std::llround(timer.remaining * 1000)));
    // A fresh identifier for each stretch of running lets a late answer about the notification
    // from before the pause be told apart. The run's activityIdentifier stays the same.
    timer.notificationIdentifier = newTimerIdentifier();
    publish(timer);
    save();
    updateCountdown();
    scheduleNotification();
}

void ActivityTimer::cancel()
{
    m_storage.loadIfNeeded();
    removeNotification(true);
    m_activityIdentifier = QUuid::createUuid();
    publish(TimerState());
    save();
    updateCountdown();
}

// Works from the end date, not by counting ticks, so it may be called at any time and any number
// of times. The finish hangs on remainingAt() giving exactly 0 once the end has passed.
void ActivityTimer::update()
{
    if (!m_timer.running || !m_timer.endsAt)
        return;
    const QDateTime now = m_clock.now();
    TimerState timer = m_timer;
    timer.remaining = timer.remainingAt(now);
    publish(timer);
    if (timer.remaining != 0)
        return;

    // The finish is published in steps: listeners see 0 left while still running, then stopped
    // with the end date set, then no end date. From the second step on, another update() returns
    // at its first test, so the finish is not repeated.
    timer.running = false;
    publish(timer);
    // The notification identifier is kept, so that the next start() or cancel() can still withdraw
    // the notification already shown.
    timer.endsAt.reset();
    publish(timer);
    // A failed save reports itself; the finish happens all the same.
    save();
    updateCountdown();

    // The system shows its own notification, scheduled in advance; this is the in-app one.
    Notification finished;
    finished.id = QUuid::createUuid();
    finished.title = timerFinishedTitle();
    finished.body = timerFinishedBody();
    finished.date = now;
    finished.source = QStringLiteral("Timer");
    m_notifications.insert(finished);
    if (onHUD) {
        HUD hud;
        hud.kind = HUDKind::notification;
        hud.title = timerFinishedTitle();
        hud.subtitle = timerFinishedBody();
        hud.symbol = QStringLiteral("timer");
        hud.createdAt = now;
        hud.origin = QStringLiteral("app");
        onHUD(hud);
    }
}

void ActivityTimer::updateCountdown()
{
    // Cancelling before the tests means that at most one wake-up exists, and that a call for a
    // paused, finished or inactive timer simply clears it.
    m_countdown.cancel();
    if (!m_active || !m_timer.running || !m_timer.endsAt)
        return;
    // One wake-up at the end and none before it; the views count the seconds themselves.
    const qint64 delay = std::max(m_clock.now().msecsTo(*m_timer.endsAt), MinimumCountdownMs);
    QPointer<ActivityTimer> self(this);
    // Captured apart from the timer, because the callback uses it before checking that the timer
    // still exists; the scheduler outlives the timer.
    Scheduler *scheduler = &m_scheduler;
    m_countdown = m_scheduler.after(std::chrono::milliseconds(delay), [self, scheduler] {
        scheduler->post([self] {
            if (!self || !self->m_active)
                return;
            // Early (the wall clock was set back): time is left and the countdown is armed again.
            self->update();
            // After a finish this only clears the wake-up. If the clock was set back 30 seconds,
            // update() finds 30 seconds left and a new wake-up is armed for them.
            self->updateCountdown();
        });
    });
}

void ActivityTimer::scheduleNotification()
{
    // Raised even when nothing gets scheduled, so that an earlier request still waiting for its
    // settings answer finds itself outdated.
    const qint64 revision = ++m_notificationRevision;
    if (!m_timer.running || !m_notifications.nativeNotificationsEnabled() || !m_timer.endsAt
        || !m_timer.notificationIdentifier)
        return;
    NativeNotifications *center = m_notifications.nativeCenter();
    if (!center)
        return;

    // While the timer exists, the task is ended either in the settings answer, when nothing is
    // added, or in the answer to add().
    const std::shared_ptr<ActivityNotifications::Task> task = m_notifications.runTask();
    QPointer<ActivityTimer> self(this);
    QPointer<NativeNotifications> centre(center);
    const QString identifier = *m_timer.notificationIdentifier;
    const QDateTime deadline = *m_timer.endsAt;
    center->notificationSettings(
        [self, centre, task, revision, identifier, deadline](NativeNotifications::Authorization status) {
            if (!self)
                return;
            // Whatever changed while the settings were read decides, not what was captured.
            const TimerState &timer = self->m_timer;
            const QDateTime now = self->m_clock.now();
            const bool current = !task->cancelled && centre && self->m_notifications.nativeNotificationsEnabled()
                && timer.running && self->m_notificationRevision == revision
                && timer.notificationIdentifier == identifier && timer.endsAt == deadline;
            if (!current || !ActivityNotifications::mayNotify(status) || !(deadline > now)) {
                self->m_notifications.endTask(task);
                return;
            }
            NativeNotifications::Request request;
            request.identifier = identifier;
            request.title = timerFinishedTitle();
            request.body = timerFinishedBody();
            const double left = double(now.msecsTo(deadline)) / 1000.0;
            // The trigger is at least one second: 90500 ms left gives 90.5, while 400 ms left
            // gives 1.0, so that notification comes slightly after the end.
            request.triggerSeconds = left >= 1 ? left : 1.0;
            centre->add(request, [self, centre, task, revision, identifier](std::optional<CodedError> error) {
                if (!self)
                    return;
                // The identifier decides here, not the revision: scheduling the same countdown
                // again raises the revision but keeps the identifier, and its notification must
                // stay.
                if (!error) {
                    // Added after the countdown was paused, cancelled or restarted, or after native
                    // delivery was switched off: take it back.
                    if (centre
                        && (!self->m_notifications.nativeNotificationsEnabled()
                            || self->m_timer.notificationIdentifier != identifier))
                        centre->removePending({identifier});
                } else if (!task->cancelled && self->m_notificationRevision == revision) {
                    // A failure is reported only for the latest scheduling; one for a countdown
                    // since paused or replaced would mean nothing to the user.
                    self->m_storage.setLastError(QStringLiteral("Timer notification failed: ") + error->description);
                }
                self->m_notifications.endTask(task);
            });
        });
}

// Leaves the identifier in m_timer; callers that end or replace the countdown publish a state
// without it afterwards.
void ActivityTimer::removeNotification(bool removeDelivered)
{
    // Also with nothing to withdraw: a scheduling still under way is void from now on.
    ++m_notificationRevision;
    if (!m_timer.notificationIdentifier || !isTimerNotificationIdentifier(*m_timer.notificationIdentifier))
        return;
    NativeNotifications *center = m_notifications.nativeCenter();
    if (!center)
        return;
    const QStringList identifiers{*m_timer.notificationIdentifier};
    center->removePending(identifiers);
    if (removeDelivered)
        center->removeDelivered(identifiers);
}

void ActivityTimer::restore()
{
    const QString name = timerFileName();
    const std::optional<TimerState> saved = m_storage.load<TimerState>(name);
    if (!saved) {
        // load() has already reported an unusable file, so m_timer stays as it was.
        removeNotification(false);
        return;
    }
    TimerState timer = *saved;
    const bool validIdentifier = timer.notificationIdentifier
        && isTimerNotificationIdentifier(*timer.notificationIdentifier);
    // Comparisons with a value that is not a number are false, so such a value fails each test.
    const QDateTime now = m_clock.now();
    const double duration = timer.duration;
    bool valid = std::isfinite(duration) && duration >= 0 && duration <= MaximumTimerSeconds
        && std::isfinite(timer.remaining) && timer.remaining >= 0 && timer.remaining <= duration
        && (!timer.endsAt || timer.endsAt->isValid());
    if (valid && timer.running) {
        // A running timer may end at most its duration plus one second from now: with a duration
        // of 60, an end 61 seconds ahead passes and 62 fails. An end already past passes too, and
        // the next update() finishes it.
        valid = duration > 0 && timer.endsAt && double(now.msecsTo(*timer.endsAt)) / 1000.0 <= duration + 1.0;
    }

    if (!valid) {
        // The identifier is taken from the file's value, since m_timer never receives an invalid
        // timer and removeNotification() would not find it.
        if (validIdentifier) {
            if (NativeNotifications *center = m_notifications.nativeCenter())
                center->removePending({*timer.notificationIdentifier});
        }
        // Marking it makes the next save copy the file aside before writing over it.
        m_storage.markDamaged(name);
        m_storage.setLastError(QStringLiteral("The saved timer is invalid. Start a new timer to replace it."));
        return;
    }

    bool rewrite = false;
    if (!timer.running)
        timer.endsAt.reset();
    if (!validIdentifier) {
        if (timer.running) {
            // Saved below, so that the identifier the notification will be scheduled under is
            // still known after another launch.
            timer.notificationIdentifier = newTimerIdentifier();
            rewrite = true;
        } else {
            timer.notificationIdentifier.reset();
        }
    }
    // Neither the wake-up nor the notification is set up here; a restored running countdown needs
    // updateCountdown() and scheduleNotification() called afterwards.
    publish(timer);
    if (rewrite)
        save();
    // A paused or finished timer has no pending native notification.
    if (!m_timer.running)
        removeNotification(false);
}
