/*
 * Holds calendar titles behind one mutex, so that one thread can replace or extend the list while
 * another takes a copy.
 */
#include "Platform/Linux/EdsCalendarsReadInPart.h"

void EdsCalendarsReadInPart::publish(const QList<CalendarStoreShortfall> &shortfalls)
{
    const std::lock_guard lock(m_lock);
    // Emptied and refilled under the same lock, so calendars() cannot see the gap between.
    m_calendars.clear();
    addLocked(shortfalls);
}

void EdsCalendarsReadInPart::add(const QList<CalendarStoreShortfall> &shortfalls)
{
    const std::lock_guard lock(m_lock);
    addLocked(shortfalls);
}

QStringList EdsCalendarsReadInPart::calendars() const
{
    const std::lock_guard lock(m_lock);
    return m_calendars;
}

// The caller holds m_lock, which is not recursive.
void EdsCalendarsReadInPart::addLocked(const QList<CalendarStoreShortfall> &shortfalls)
{
    for (const CalendarStoreShortfall &shortfall : shortfalls) {
        // Compared by title alone: two calendars of the same title share one entry.
        if (!m_calendars.contains(shortfall.calendarTitle))
            m_calendars.append(shortfall.calendarTitle);
    }
}
