#pragma once

#include "Models/ActivityModels.h"
#include "Models/CalendarAccessState.h"
#include "Models/CalendarModels.h"
#include "Models/CalendarSystem.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

// What the calendar views read and the commands they send: the access state, the upcoming
// events, the month around the selected day, the calendars with their exclusions, and handing
// days and events over to the calendar application. The store answers for the running
// application; a test answers with plain values. A refused command publishes its reason through
// the activities' last error.
class CalendarPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarPanel)
public:
    ~CalendarPanel() override = default;

    // --- Published
    virtual bool calendarEnabled() const = 0;
    // Where access stands; only `authorized` means events may be read.
    virtual CalendarAccessState calendarAccess() const = 0;
    // A read is scheduled or under way.
    virtual bool isRefreshingCalendar() const = 0;
    virtual bool calendarDetailsHidden() const = 0;
    // The upcoming events that have not ended, redacted while details are hidden.
    virtual const QList<CalendarEvent> &events() const = 0;
    // The loaded month's events on the day that holds `day`, redacted while hidden. Never reads.
    virtual QList<CalendarEvent> events(const QDateTime &day) const = 0;
    // Every calendar with its exclusion, redacted while hidden.
    virtual const QList<CalendarSource> &calendarSources() const = 0;
    // The user's calendar (time zone and first weekday) every calendar date is worked out in.
    virtual CalendarSystem calendarSystem() const = 0;
    // The start of the selected day, and of today.
    virtual QDateTime selectedCalendarDate() const = 0;
    virtual QDateTime calendarToday() const = 0;

    // --- Commands
    // Selects the day of the date and reads its month unless it is loaded already.
    virtual void loadSelectedDate(const QDateTime &date) = 0;
    virtual void refreshCalendar() = 0;
    virtual void requestCalendarAccess() = 0;
    virtual void setCalendarExcluded(const QString &calendarIdentifier, bool excluded) = 0;
    // Drops every exclusion, also damaged saved ones, and reads every calendar again.
    virtual void resetCalendarSources() = 0;
    // The calendar application at the date's day; the event's day; the event's meeting link.
    virtual void openCalendar(const QDateTime &date) = 0;
    virtual void openEvent(const QString &eventId) = 0;
    virtual void joinMeeting(const QString &eventId) = 0;
    // The shares (by their folders' names) that keep the calendar application's launch waiting,
    // because they stopped answering; none where nothing waits.
    virtual QStringList waitingFor() const { return {}; }
    // Leaves those launches: the application does not start when the share answers.
    virtual void stopWaiting() { }

Q_SIGNALS:
    void calendarEnabledChanged(bool calendarEnabled);
    void calendarAccessChanged(CalendarAccessState calendarAccess);
    void isRefreshingCalendarChanged(bool isRefreshingCalendar);
    void calendarDetailsHiddenChanged(bool calendarDetailsHidden);
    void eventsChanged(const QList<CalendarEvent> &events);
    void calendarSourcesChanged(const QList<CalendarSource> &calendarSources);
    void selectedCalendarDateChanged(const QDateTime &selectedCalendarDate);
    void calendarTodayChanged(const QDateTime &calendarToday);
    void waitingForChanged(const QStringList &shares);

protected:
    explicit CalendarPanel(QObject *parent) : QObject(parent) { }
};
