#include "Services/Travel/TravelEventChoice.h"

#include "Base/MivoJson.h"
#include "Base/MivoNumberText.h"
#include "Services/Travel/TravelDestinationQuery.h"

#include <algorithm>

namespace {

constexpr qint64 CandidateWindowMilliseconds = 86'400'000;

} // namespace

QList<TravelSelectedEvent> TravelEventChoice::selectable(const QList<MivoEvent> &events, const QDateTime &now,
                                                         const TravelOriginPoint &origin, MivoTravelMode mode)
{
    QList<MivoEvent> candidates;
    for (const MivoEvent &event : events) {
        const qint64 ahead = now.msecsTo(event.start);
        if (!event.isAllDay && ahead > 0 && ahead <= CandidateWindowMilliseconds && event.end > event.start)
            candidates.append(event);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const MivoEvent &a, const MivoEvent &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.id < b.id;
    });

    QList<TravelSelectedEvent> selectable;
    for (const MivoEvent &event : std::as_const(candidates)) {
        const auto query = TravelDestinationQuery::fromLocation(event.location);
        if (!query)
            continue;
        const QString key = TravelLimits::digest(
            {event.id, MivoNumberText::shortest(MivoJson::toReferenceSeconds(event.start)), *query,
             MivoNumberText::shortest(origin.latitude), MivoNumberText::shortest(origin.longitude),
             mode == MivoTravelMode::walking ? QStringLiteral("walking") : QStringLiteral("automobile")});
        selectable.append(TravelSelectedEvent{event, *query, key});
    }
    return selectable;
}
