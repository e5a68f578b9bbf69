#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

class Clock;
class TravelPublication;
class TravelSettingsFile;
struct HUD;

// The leave time's wake-up and the "Time to leave" alert. The wake-up sleeps on the continuous
// clock until the published leave time; the alert is raised once per event occurrence, whatever
// its route, origin, mode or buffer, and remembered in the settings file across launches.
class TravelLeaveAlert final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelLeaveAlert)
public:
    // Everything given must outlive the alert.
    TravelLeaveAlert(const Clock &clock, Scheduler &scheduler, TravelSettingsFile &settings,
                     TravelPublication &publication, QObject *parent = nullptr);

    // Arms the wake-up for the leave time in the unmasked snapshot, unless it has passed or is
    // armed already.
    void schedule();
    // Disarms the wake-up: one that was due no longer fires.
    void cancel();
    // The leave time the wake-up is armed for.
    std::optional<QDateTime> scheduledDeadline() const { return m_scheduledDeadline; }

    // Raises the alert for the event through `receiver` when the leave time of a fresh route has
    // come and the event has not started, unless it was raised for this occurrence already. With
    // no receiver nothing is raised or recorded.
    void raiseIfDue(const QDateTime &now, const CalendarEvent &event, const std::function<void(const HUD &)> &receiver);

Q_SIGNALS:
    // The leave time armed for has come.
    void due();

private:
    const Clock &m_clock;
    Scheduler &m_scheduler;
    TravelSettingsFile &m_settings;
    TravelPublication &m_publication;
    ScheduledTask m_task;
    QUuid m_id = QUuid::createUuid();
    std::optional<QDateTime> m_scheduledDeadline;
};
