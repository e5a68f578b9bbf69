#pragma once

#include "Platform/Linux/EdsCalendarEvents.h"

#include <QtCore/QHash>

// The store's events of one calendar's kept occurrences. Each event's fields are read of its
// component at its first occurrence and stamped with the times of every later one: libical scans
// all of a component's properties for each one asked for, so an event of many dates read again at
// each occurrence would cost its dates' number squared.
class EdsOccurrenceEvents final
{
public:
    // `userAddresses` as EdsCalendarEvents::fields takes them.
    EdsOccurrenceEvents(const CalendarStoreCalendar &calendar, const QSet<QString> &userAddresses);

    // The occurrence of `component` from `start` to `end`, standing in for the one of its series
    // that started at `replacedStart` (seconds since the epoch), if any; the component stays alive
    // and unchanged while this lasts.
    CalendarStoreEvent event(ICalComponent *component, const ICalTime *start, const ICalTime *end,
                             std::optional<qint64> replacedStart = std::nullopt);

private:
    const CalendarStoreCalendar &m_calendar;
    const QSet<QString> &m_userAddresses;
    QHash<ICalComponent *, EdsCalendarEvents::Fields> m_fields;
};
