/*
 * Wakes the app at the published leave time and builds the alert shown then. The two halves are
 * separate: schedule() arms one task that only emits due(), while raiseIfDue() checks the state
 * afresh and hands the indicator to the receiver. Both read the unmasked snapshot, which must
 * therefore be up to date before either is called. The settings file holds the record of alerts
 * already raised.
 */
#include "Services/Travel/TravelLeaveAlert.h"

#include "Base/Clock.h"
#include "Base/Json.h"
#include "Base/NumberText.h"
#include "Models/HUD.h"
#include "Services/Travel/TravelPublication.h"
#include "Services/Travel/TravelSettingsFile.h"
#include "Services/Travel/TravelTypes.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr qint64 DeadlineMemoryMilliseconds = 86'400'000;

} // namespace

TravelLeaveAlert::TravelLeaveAlert(const Clock &clock, Scheduler &scheduler, TravelSettingsFile &settings,
                                   TravelPublication &publication, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_settings(settings),
      m_publication(publication)
{
}

void TravelLeaveAlert::schedule()
{
    const QDateTime now = m_clock.now();
    const std::optional<QDateTime> &leaveTime = m_publication.rawState().leaveAt;
    // A leave time that is missing or already past also disarms an earlier wake-up, so no task is
    // left for a time that no longer holds.
    if (!leaveTime || *leaveTime <= now) {
        cancel();
        return;
    }
    // Repeated calls with the same leave time keep the running task.
    if (m_scheduledDeadline == leaveTime)
        return;
    // Must come before the token is copied, since cancel() replaces it.
    cancel();
    const QUuid token = m_id;
    const QDateTime leaveAt = *leaveTime;
    m_scheduledDeadline = leaveAt;
    // The scheduler sleeps on the continuous clock, so time asleep counts; a wall clock that moved
    // meanwhile is caught by the heartbeat, which raises the alert from the next evaluation.
    m_task = m_scheduler.after(std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(leaveAt))),
                               [this, token, leaveAt] {
                                   if (m_id != token || m_scheduledDeadline != leaveAt)
                                       return;
                                   // Cleared before the signal, so a slot that calls schedule()
                                   // finds nothing armed.
                                   m_scheduledDeadline.reset();
                                   Q_EMIT due();
                               });
}

void TravelLeaveAlert::cancel()
{
    // The new id makes a callback that still runs after this return without effect.
    m_id = QUuid::createUuid();
    m_task.cancel();
    m_scheduledDeadline.reset();
}

void TravelLeaveAlert::raiseIfDue(const QDateTime &now, const CalendarEvent &event,
                                  const std::function<void(const HUD &)> &receiver)
{
    const TravelState &raw = m_publication.rawState();
    if (!raw.available || !raw.updatedAt)
        return;
    // Age is taken from the clock itself, not from the caller's `now`. A negative age means the
    // clock was set back since the route was found, and such a route counts as stale.
    const qint64 age = raw.updatedAt->msecsTo(m_clock.now());
    if (age < 0 || age >= qint64(TravelLimits::RouteLifetimeSeconds) * 1000)
        return;
    if (!raw.leaveAt)
        return;
    if (*raw.leaveAt > now || event.start <= now)
        return;

    // One occurrence of one event, whatever its route, origin, mode or buffer.
    const QString key = TravelLimits::digest({event.id, NumberText::shortest(Json::toReferenceSeconds(event.start))});
    // Comes before the receiver check, so the status line tells of an alert already sent even
    // without a receiver.
    if (m_settings.settings().notifiedDeadlines.contains(key)) {
        m_publication.setStatus(QStringLiteral("The leave alert for this event was sent."));
        return;
    }
    if (!receiver)
        return;

    TravelSettings next = m_settings.settings();
    // Entries hold the event's start, so one is forgotten 24 hours after its event began, not 24
    // hours after the alert.
    const QDateTime forgetBefore = now.addMSecs(-DeadlineMemoryMilliseconds);
    next.notifiedDeadlines.removeIf([&forgetBefore](const auto &entry) { return entry.value() <= forgetBefore; });
    // At the limit, the entry with the earliest event start makes way for the new one. The
    // iterators compare by value, which is that start.
    if (next.notifiedDeadlines.size() >= TravelLimits::MaximumNotifiedDeadlines) {
        const auto earliest = std::min_element(next.notifiedDeadlines.cbegin(), next.notifiedDeadlines.cend());
        next.notifiedDeadlines.remove(earliest.key());
    }
    // Recorded before the indicator is handed over: it is never raised twice for one occurrence.
    next.notifiedDeadlines.insert(key, event.start);
    m_settings.setSettings(std::move(next));
    m_settings.save();
    m_publication.setStatus(QStringLiteral("Time to leave."));

    const TravelSettings &settings = m_settings.settings();
    const bool walking = settings.mode == TravelMode::walking;
    HUD hud;
    hud.kind = HUDKind::notification;
    hud.title = QStringLiteral("Time to leave");
    // The subtitle leaves the app's own masked snapshot, so the setting has to be honoured here
    // again: neither the title nor the minutes are given.
    if (m_publication.hidePrivateDetails()) {
        hud.subtitle = QStringLiteral("An upcoming event needs travel time.");
    } else {
        // Rounded up so the trip is not understated: 601 seconds show as 11 minutes.
        const auto travelMinutes = qint64(std::ceil(m_publication.rawState().travelSeconds / 60.0));
        const auto bufferMinutes = qint64(settings.bufferMinutes);
        hud.subtitle = event.title + QStringLiteral(" · ") + QString::number(travelMinutes) + QStringLiteral(" min ")
            + (walking ? QStringLiteral("walk") : QStringLiteral("drive")) + QStringLiteral(" + ")
            + QString::number(bufferMinutes) + QStringLiteral(" min buffer");
    }
    hud.symbol = walking ? QStringLiteral("figure.walk") : QStringLiteral("car.fill");
    hud.createdAt = m_clock.now();
    hud.origin = QStringLiteral("calendar");
    receiver(hud);
}
