#pragma once

#include "Platform/Simulated/SimulatedCalendarStore.h"

#include <QtCore/QStringList>

#include <optional>

// A one-off event filed in a calendar, its identifier doubling as its title unless one is given.
inline SimulatedCalendarStore::Event calendarEvent(const QString &id, const QString &calendar, const QDateTime &start,
                                                   const QDateTime &end, std::optional<QString> title = std::nullopt)
{
    SimulatedCalendarStore::Event made;
    made.first.eventIdentifier = id;
    made.first.calendarItemIdentifier = id;
    made.first.title = title ? title : std::optional<QString>(id);
    made.first.start = start;
    made.first.end = end;
    made.calendarIdentifier = calendar;
    return made;
}

// The titles of events, in their order.
template<class Events> QStringList eventTitles(const Events &events)
{
    QStringList found;
    for (const auto &event : events)
        found.append(event.title);
    return found;
}
