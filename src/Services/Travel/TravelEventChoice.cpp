/*
 * Picks the events a route can be worked out for. Time checks and sorting come first, and the
 * location text is parsed only for the events left. The result keeps the sorted order, so its
 * first entry is the earliest event with a usable place.
 */
#include "Services/Travel/TravelEventChoice.h"

#include "Base/Json.h"
#include "Base/NumberText.h"
#include "Services/Travel/TravelDestinationQuery.h"

#include <algorithm>

namespace {

constexpr qint64 CandidateWindowMilliseconds = 86'400'000;

} // namespace

QList<TravelSelectedEvent> TravelEventChoice::selectable(const QList<CalendarEvent> &events, const QDateTime &now,
                                                         const TravelOriginPoint &origin, TravelMode mode)
{
    QList<CalendarEvent> candidates;
    for (const CalendarEvent &event : events) {
        const qint64 ahead = now.msecsTo(event.start);
        // An event starting exactly now is out, and one exactly 24 hours ahead is in. An event
        // that ends at or before its start is skipped.
        if (!event.isAllDay && ahead > 0 && ahead <= CandidateWindowMilliseconds && event.end > event.start)
            candidates.append(event);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
        if (a.start != b.start)
            return a.start < b.start;
        // The id settles equal starts, so the order does not hang on the order of the input.
        return a.id < b.id;
    });

    QList<TravelSelectedEvent> selectable;
    for (const CalendarEvent &event : std::as_const(candidates)) {
        const auto query = TravelDestinationQuery::fromLocation(event.location);
        if (!query)
            continue;
        // The query goes into the key, not the raw location, so an edit that leaves the query
        // unchanged keeps the key.
        const QString key = TravelLimits::digest(
            {event.id, NumberText::shortest(Json::toReferenceSeconds(event.start)), *query,
             NumberText::shortest(origin.latitude), NumberText::shortest(origin.longitude),
             mode == TravelMode::walking ? QStringLiteral("walking") : QStringLiteral("automobile")});
        selectable.append(TravelSelectedEvent{event, *query, key});
    }
    return selectable;
}
