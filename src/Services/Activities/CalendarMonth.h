#pragma once

#include "Models/ActivityModels.h"
#include "Models/CalendarModels.h"
#include "Models/CalendarSystem.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>

class Clock;

// The calendar view's days: today, the selected day (following today unless the user chose
// another), and the events of the loaded month grid with the range and time zone it was read in.
class CalendarMonth final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarMonth)
public:
    // `calendar` gives the user's calendar at each use; `clock` must outlive the month.
    CalendarMonth(const Clock &clock, std::function<CalendarSystem()> calendar, QObject *parent = nullptr);

    // Published.
    QDateTime selectedDate() const { return m_selectedDate; }
    QDateTime today() const { return m_today; }

    // Moves today (and a selection that follows it) after midnight or a time-zone change; true
    // when either changed.
    bool updateDay();
    // Whether the date's whole month grid lies in the years 1 to 9999 that dates are written with.
    bool canShow(const QDateTime &date) const;
    // Selects the day of a date canShow() accepts; true, with the loaded events dropped, when
    // its month must be read (also while `reading`, which was asked for the previous month).
    bool select(const QDateTime &date, bool reading);

    // The loaded events on the day that holds `day`; empty while the loaded month does not hold
    // the day or was loaded in another time zone.
    QList<CalendarEvent> eventsOn(const QDateTime &day) const;
    const QList<CalendarEvent> &events() const { return m_events; }
    // Whether the loaded events are those of that grid in that time zone.
    bool holds(const DateInterval &grid, const QString &timeZone) const
    {
        return m_loadedRange == grid && m_loadedTimeZone == timeZone;
    }
    // True when the events, range or time zone differ from the ones loaded before.
    bool load(const DateInterval &grid, const QString &timeZone, const QList<CalendarEvent> &events);
    void clear();
    // Drops the events of the given calendars at once.
    void exclude(const QSet<QString> &calendars);

Q_SIGNALS:
    void objectWillChange();
    void selectedDateChanged(const QDateTime &selectedDate);
    void todayChanged(const QDateTime &today);

private:
    const Clock &m_clock;
    std::function<CalendarSystem()> m_calendar;
    QDateTime m_selectedDate;
    QDateTime m_today;
    // Where m_today ends, once found.
    std::optional<QDateTime> m_todayEnds;
    QString m_clockTimeZone;
    bool m_selectedDateFollowsToday = true;
    QList<CalendarEvent> m_events;
    std::optional<DateInterval> m_loadedRange;
    std::optional<QString> m_loadedTimeZone;
};
