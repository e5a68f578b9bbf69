/*
 * Collects, under one lock, what a calendar read could give only in part. A read calls begin(),
 * then note() for each result, then end(); the details start afresh with each read, while the
 * titles build up until a whole read replaces them.
 */
#include "Platform/Linux/Recurrence/EdsReadShortfalls.h"

#include "Platform/Linux/EdsCalendarResult.h"

void EdsReadShortfalls::begin()
{
    const std::lock_guard lock(m_lock);
    m_shortfalls.clear();
    m_keys.clear();
}

void EdsReadShortfalls::note(const EdsCalendarResult &result)
{
    const std::lock_guard lock(m_lock);
    // add() and addTitles() take no lock themselves: the caller must hold m_lock, which cannot be
    // locked twice by one thread.
    for (const EdsCalendarResult::CutShort &event : result.cutShort)
        add(result.calendar, &event.uid, event.summary, event.reason);
    if (result.calendarCutShort)
        add(result.calendar, nullptr, QString(), result.calendarReason);
    addTitles();
}

void EdsReadShortfalls::end(bool whole)
{
    const std::lock_guard lock(m_lock);
    if (!whole)
        return;
    // Rebuilding from this read's shortfalls drops the titles of calendars that have since been
    // read in full.
    m_calendars.clear();
    addTitles();
}

QList<CalendarStoreShortfall> EdsReadShortfalls::shortfalls() const
{
    const std::lock_guard lock(m_lock);
    return m_shortfalls;
}

QStringList EdsReadShortfalls::calendars() const
{
    const std::lock_guard lock(m_lock);
    return m_calendars;
}

void EdsReadShortfalls::add(const CalendarStoreCalendar &calendar, const QString *uid, const QString &summary,
                            CalendarShortfallReason reason)
{
    const QString key = calendar.identifier + u'\n' + (uid ? *uid : QString());
    // A repeated key is ignored, so the first reason noted for an event stays. The bound applies
    // to events alone, though calendar entries already in the list count towards it.
    if (m_keys.contains(key) || (uid && m_shortfalls.size() >= MaximumEvents))
        return;
    m_keys.insert(key);
    if (!uid) {
        m_shortfalls.append({calendar.identifier, calendar.title, QString(), CalendarShortfallKind::calendar, reason});
        return;
    }
    m_shortfalls.append({calendar.identifier, calendar.title, summary, CalendarShortfallKind::occurrences, reason});
}

void EdsReadShortfalls::addTitles()
{
    for (const CalendarStoreShortfall &shortfall : std::as_const(m_shortfalls)) {
        // Compared by title, so two calendars of the same name appear once.
        if (!m_calendars.contains(shortfall.calendarTitle))
            m_calendars.append(shortfall.calendarTitle);
    }
}
