#pragma once

#include "Services/Travel/TravelTypes.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>

// Which upcoming events a leave time can be worked out for: timed events that start within the
// next 24 hours, earliest first (equal starts by id), whose location names a physical place. Each
// comes with its map query and a key that changes with the event's time, place, origin or mode.
class TravelEventChoice final
{
public:
    static QList<TravelSelectedEvent> selectable(const QList<CalendarEvent> &events, const QDateTime &now,
                                                 const TravelOriginPoint &origin, TravelMode mode);
};
