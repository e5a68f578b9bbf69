/*
 * Gathers one read's shortfalls and passes them on twice: note() adds the list so far after each
 * result, and end() puts it in place of the earlier titles if the read was whole. Without begin()
 * first, the previous read's entries and keys would carry over.
 */
#include "Platform/Linux/EdsReadShortfalls.h"

#include "Platform/Linux/EdsCalendarJobs.h"
#include "Platform/Linux/EdsCalendarsReadInPart.h"

#include <utility>

EdsReadShortfalls::EdsReadShortfalls(std::shared_ptr<EdsCalendarsReadInPart> readInPart)
    : m_readInPart(std::move(readInPart))
{
}

void EdsReadShortfalls::begin()
{
    m_shortfalls.clear();
    m_keys.clear();
}

void EdsReadShortfalls::note(const EdsCalendarResult &result)
{
    for (const EdsCalendarResult::CutShort &event : result.cutShort)
        add(result.calendar, &event.uid, event.summary, event.reason);
    if (result.calendarCutShort)
        add(result.calendar, nullptr, QString(), result.calendarReason);
    // Hands over the whole list each time; titles already there are skipped.
    m_readInPart->add(m_shortfalls);
}

void EdsReadShortfalls::end(bool whole)
{
    if (whole)
        m_readInPart->publish(m_shortfalls);
}

void EdsReadShortfalls::add(const CalendarStoreCalendar &calendar, const QString *uid, const QString &summary,
                            CalendarShortfallReason reason)
{
    const QString key = calendar.identifier + u'\n' + (uid ? *uid : QString());
    // Calendars' own entries count towards the limit too: after 3 of them, 17 events still fit. A
    // null uid passes the limit.
    if (m_keys.contains(key) || (uid && m_shortfalls.size() >= MaximumEvents))
        return;
    m_keys.insert(key);
    if (!uid) {
        m_shortfalls.append({calendar.identifier, calendar.title, QString(), CalendarShortfallKind::calendar, reason});
        return;
    }
    m_shortfalls.append({calendar.identifier, calendar.title, summary, CalendarShortfallKind::occurrences, reason});
}
