#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class ActivityStorage;
class CalendarAlertInputs;
class Clock;
struct HUD;

// The calendar's sense of time: the activity clock that wakes the calendar only while an event
// is in progress or within the lead (and once at the next boundary otherwise), and the pre-event
// and start alerts, each raised once per event occurrence and remembered across restarts in
// "calendar-alert-receipts.json".
class CalendarAlerts final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarAlerts)
public:
    // Everything given must outlive the alerts.
    CalendarAlerts(const Clock &clock, Scheduler &scheduler, ActivityStorage &storage, CalendarAlertInputs &calendar,
                   QObject *parent = nullptr);

    // The activity clock: a 1-second repeating timer while an event is in progress or within the
    // lead, else one timer at the next moment an event comes within it; none when nothing can.
    bool calendarClockActive() const { return m_calendarClockActive; }
    std::optional<QDateTime> calendarClockBoundary() const { return m_calendarClockBoundary; }
    bool calendarClockRunning() const { return m_calendarActivityTimer.isActive(); }
    // Arms, keeps or stops the activity clock for the events as they stand now.
    void startCalendarActivityClock();
    void stopCalendarActivityClock();

    // Alerts already raised ("pre:" or "start:" and the event's id), each until its expiry.
    const QMap<QString, QDateTime> &calendarAlertReceipts() const { return m_calendarAlertReceipts; }
    // The alert part of an activity pass at `now`: raises due alerts when they are on, and
    // remembers the pass so a start missed before the next one still alerts.
    void check(const QDateTime &now, bool alertsEnabled);
    // Forgets the last pass (the calendar was switched or stopped).
    void forgetLastCheck() { m_lastCalendarActivityCheck.reset(); }
    // Reads the saved receipts, once, with the calendar settings.
    void loadCalendarAlertReceipts();

    static QString calendarAlertReceiptsFileName();
    static QString calendarAlertStartingSoonTitle();
    static QString calendarAlertStartingTitle();

    // Raised for each alert.
    std::function<void(const HUD &)> onHUD;

private:
    void calendarClockTick();
    void raiseCalendarAlerts(const QDateTime &now);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    ActivityStorage &m_storage;
    CalendarAlertInputs &m_calendar;
    std::optional<QDateTime> m_lastCalendarActivityCheck;
    QMap<QString, QDateTime> m_calendarAlertReceipts;
    ScheduledTask m_calendarActivityTimer;
    bool m_calendarClockActive = false;
    std::optional<QDateTime> m_calendarClockBoundary;
};
