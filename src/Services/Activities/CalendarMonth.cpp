/*
 * Keeps the days of a month view in step with the clock and the user's calendar, and guards one
 * loaded grid of events. updateDay() moves today and a selection that follows it, while select()
 * moves the selection and tells the caller whether a month has to be read. The caller hands what
 * it read to load(), and eventsOn() then answers from it only while both range and time zone still
 * fit. The calendar is fetched anew for each calculation, so a changed zone shows up at the next
 * call.
 */
#include "Services/Activities/CalendarMonth.h"

#include "Base/Clock.h"
#include "Base/Json.h"
#include "Base/Published.h"

CalendarMonth::CalendarMonth(const Clock &clock, std::function<CalendarSystem()> calendar, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_calendar(std::move(calendar))
{
    const CalendarSystem current = m_calendar();
    m_today = current.startOfDay(m_clock.now());
    m_selectedDate = m_today;
    m_clockTimeZone = current.timeZoneIdentifier();
}

bool CalendarMonth::updateDay()
{
    const CalendarSystem calendar = m_calendar();
    const QDateTime now = m_clock.now();
    const QString zone = calendar.timeZoneIdentifier();
    // Asked every second while a meeting counts down: inside the day found last, in the same
    // zone, it is still that day.
    if (zone == m_clockTimeZone && m_todayEnds && m_today <= now && now < *m_todayEnds)
        return false;
    const DateInterval day = calendar.dayInterval(now);
    const QDateTime &today = day.start;
    // Stored before the early return below: the constructor leaves it unset, so the first call
    // finds the day's end even when nothing changed, and later calls take the short way out above.
    m_todayEnds = day.end;
    if (today == m_today && zone == m_clockTimeZone)
        return false;
    m_clockTimeZone = zone;
    publishIfChanged(this, m_today, today, &CalendarMonth::todayChanged);
    // A selection of its own stays a day start in the new zone.
    const QDateTime selected = m_selectedDateFollowsToday ? today : calendar.startOfDay(m_selectedDate);
    publishIfChanged(this, m_selectedDate, selected, &CalendarMonth::selectedDateChanged);
    return true;
}

bool CalendarMonth::canShow(const QDateTime &date) const
{
    if (!date.isValid())
        return false;
    // The grid is tested rather than the date, since it can reach into neighbouring months: a date
    // in 9999 is refused when its grid ends in year 10000.
    const DateInterval grid = m_calendar().monthGridRange(date);
    const auto writable = [](const QDateTime &moment) {
        return moment.isValid() && !Json::isoDateText(moment).isEmpty() && moment.date().year() >= 1
            && moment.date().year() <= 9999;
    };
    return writable(grid.start) && writable(grid.end);
}

bool CalendarMonth::select(const QDateTime &date, bool reading)
{
    const CalendarSystem calendar = m_calendar();
    const DateInterval today = calendar.dayInterval(m_clock.now());
    // The end is exclusive, so the midnight that closes today counts as tomorrow. Picking any
    // moment of today makes the selection follow the clock again.
    m_selectedDateFollowsToday = date >= today.start && date < today.end;
    publishIfChanged(this, m_selectedDate, calendar.startOfDay(date), &CalendarMonth::selectedDateChanged);
    const DateInterval grid = calendar.monthGridRange(date);
    // A read under way was asked for the previous selection's month.
    if (reading || m_loadedRange != grid || !m_loadedTimeZone || *m_loadedTimeZone != calendar.timeZoneIdentifier()) {
        m_events.clear();
        return true;
    }
    return false;
}

QList<CalendarEvent> CalendarMonth::eventsOn(const QDateTime &day) const
{
    const CalendarSystem calendar = m_calendar();
    const DateInterval interval = calendar.dayInterval(day);
    if (!interval.start.isValid() || !interval.end.isValid())
        return {};
    if (!m_loadedTimeZone || *m_loadedTimeZone != calendar.timeZoneIdentifier())
        return {};
    // The day must lie wholly inside the loaded range; a day only partly covered would give an
    // incomplete list that looks complete.
    if (!m_loadedRange || m_loadedRange->start > interval.start || m_loadedRange->end < interval.end)
        return {};
    QList<CalendarEvent> found;
    for (const CalendarEvent &event : m_events) {
        if (interval.overlapsEvent(event.start, event.end))
            found.append(event);
    }
    return found;
}

bool CalendarMonth::load(const DateInterval &grid, const QString &timeZone, const QList<CalendarEvent> &events)
{
    // Compared before the members are overwritten. An unset range or zone differs from any value,
    // so the first load after clear() reports a change even with no events.
    const bool changed = events != m_events || m_loadedRange != grid || m_loadedTimeZone != timeZone;
    m_events = events;
    m_loadedRange = grid;
    m_loadedTimeZone = timeZone;
    return changed;
}

void CalendarMonth::clear()
{
    m_events.clear();
    m_loadedRange.reset();
    m_loadedTimeZone.reset();
}

// Range and zone stay as they are, so the month still counts as loaded.
void CalendarMonth::exclude(const QSet<QString> &calendars)
{
    m_events.removeIf([&](const CalendarEvent &event) { return calendars.contains(event.calendarIdentifier); });
}
