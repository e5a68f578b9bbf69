#pragma once

#include "Platform/CalendarStore.h"

#include <QtCore/QSet>

typedef struct _ICalComponent ICalComponent;
typedef struct _ICalTime ICalTime;

// iCalendar components from evolution-data-server turned into the store's events. Everything in
// them is outside input: texts are bounded and stripped of control characters, a zone name is kept
// only when the system lists it (it never becomes a path), times are read through libical.
namespace EdsCalendarEvents {

// What every occurrence of one event shares. Each property libical is asked for is a scan of all
// the component's properties, so an event of many dates is read once, not once per occurrence.
struct Fields
{
    // The event without its times.
    CalendarStoreEvent event;
    // Whether its start names a zone (then `event.timeZoneIdentifier` is that zone, if usable).
    bool startNamesZone = false;
};

// `userAddresses` are the user's own addresses, lower case, without "mailto:".
Fields fields(ICalComponent *component, const CalendarStoreCalendar &calendar, const QSet<QString> &userAddresses);

// One occurrence of the event from `start` to `end` (as the expansion gives them).
CalendarStoreEvent occurrence(const Fields &fields, const ICalTime *start, const ICalTime *end);

// One occurrence of `component`, its fields read for it alone.
CalendarStoreEvent event(ICalComponent *component, const ICalTime *start, const ICalTime *end,
                         const CalendarStoreCalendar &calendar, const QSet<QString> &userAddresses);

// Text from a calendar: at most `maximum` code units, control characters removed.
QString text(const char *utf8, qsizetype maximum = 4096);

// The zone named by a TZID, when the system lists it (Evolution writes some with a
// "/freeassociation.sourceforge.net/" prefix); none otherwise.
std::optional<QString> zoneName(const char *tzid);

// "#RRGGBB" or "#RGB" only; none for anything else.
std::optional<QColor> color(const char *text);

} // namespace EdsCalendarEvents
