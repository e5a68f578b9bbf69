/*
 * Wakes the controller at the leave time and raises the "Time to leave" indicator. The wake-up
 * raises nothing itself: it runs evaluate() again, and emitIfDue() decides from the current state.
 * The record of raised alerts is kept in the settings, which are saved before the indicator is
 * handed over.
 */
#include "Base/Clock.h"
#include "Base/MivoJson.h"
#include "Base/MivoNumberText.h"
#include "Models/MivoHUD.h"
#include "Services/Travel/TravelController.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr qint64 DeadlineMemoryMilliseconds = 86'400'000;

} // namespace

void TravelController::scheduleDeadline()
{
    const QDateTime now = m_clock.now();
    if (!m_rawState.leaveAt || *m_rawState.leaveAt <= now) {
        cancelDeadline();
        return;
    }
    // Repeated evaluations with an unchanged leave time keep the timer they have.
    if (m_scheduledDeadline == m_rawState.leaveAt)
        return;
    cancelDeadline();
    const QUuid token = m_deadlineID;
    const QDateTime leaveAt = *m_rawState.leaveAt;
    m_scheduledDeadline = leaveAt;
    // The scheduler sleeps on the continuous clock, so time asleep counts; a wall clock that moved
    // meanwhile is caught by the heartbeat, which raises the alert from the next evaluation.
    m_deadlineTask = m_scheduler.after(std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(leaveAt))),
                                       [this, token, leaveAt] {
                                           // cancelDeadline() draws a new token, so a callback
                                           // left over from a replaced timer finds a different one
                                           // and does nothing.
                                           if (m_deadlineID != token || m_scheduledDeadline != leaveAt)
                                               return;
                                           // The timer has fired, so its time is forgotten before
                                           // evaluate() may schedule again.
                                           m_scheduledDeadline.reset();
                                           evaluate();
                                       });
}

void TravelController::cancelDeadline()
{
    m_deadlineID = QUuid::createUuid();
    m_deadlineTask.cancel();
    m_scheduledDeadline.reset();
}

void TravelController::emitIfDue(const QDateTime &now)
{
    if (!m_rawState.available || !m_rawState.updatedAt)
        return;
    const qint64 age = m_rawState.updatedAt->msecsTo(m_clock.now());
    if (age < 0 || age >= qint64(RouteLifetimeSeconds) * 1000)
        return;
    if (!m_selected || !m_rawState.leaveAt)
        return;
    const MivoEvent &event = m_selected->event;
    // Due from the leave time until the event starts: leaving at 09:25 for 10:00, it can be raised
    // from 09:25 until just before 10:00.
    if (*m_rawState.leaveAt > now || event.start <= now)
        return;

    // One occurrence of one event, whatever its route, origin, mode or buffer.
    const QString key = digest({event.id, MivoNumberText::shortest(MivoJson::toReferenceSeconds(event.start))});
    if (m_settings.notifiedDeadlines.contains(key)) {
        setStatus(QStringLiteral("The leave alert for this event was sent."));
        return;
    }
    // Returns before anything is recorded, so the alert can still be raised once a receiver is
    // set.
    if (!onHUD)
        return;

    TravelSettings next = m_settings;
    const QDateTime forgetBefore = now.addMSecs(-DeadlineMemoryMilliseconds);
    // Entries hold the event's start. Those a day or more past can go, because an event that has
    // started is refused above.
    next.notifiedDeadlines.removeIf([&forgetBefore](const auto &entry) { return entry.value() <= forgetBefore; });
    if (next.notifiedDeadlines.size() >= MaximumNotifiedDeadlines) {
        // Still full after that: the entry with the earliest start makes room for the new one.
        const auto earliest = std::min_element(next.notifiedDeadlines.cbegin(), next.notifiedDeadlines.cend());
        next.notifiedDeadlines.remove(earliest.key());
    }
    // Recorded before the indicator is handed over: it is never raised twice for one occurrence.
    next.notifiedDeadlines.insert(key, event.start);
    publishSettings(std::move(next));
    saveSettings();
    setStatus(QStringLiteral("Time to leave."));

    const bool walking = m_settings.mode == MivoTravelMode::walking;
    MivoHUD hud;
    hud.kind = HUDKind::notification;
    hud.title = QStringLiteral("Time to leave");
    if (m_hidePrivateDetails) {
        hud.subtitle = QStringLiteral("An upcoming event needs travel time.");
    } else {
        // Rounded up, so the text does not understate the trip: 1510 seconds show as 26 minutes.
        const auto travelMinutes = qint64(std::ceil(m_rawState.travelSeconds / 60.0));
        const auto bufferMinutes = qint64(m_settings.bufferMinutes);
        hud.subtitle = event.title + QStringLiteral(" · ") + QString::number(travelMinutes) + QStringLiteral(" min ")
            + (walking ? QStringLiteral("walk") : QStringLiteral("drive")) + QStringLiteral(" + ")
            + QString::number(bufferMinutes) + QStringLiteral(" min buffer");
    }
    hud.symbol = walking ? QStringLiteral("figure.walk") : QStringLiteral("car.fill");
    hud.createdAt = m_clock.now();
    hud.origin = QStringLiteral("calendar");
    onHUD(hud);
}
