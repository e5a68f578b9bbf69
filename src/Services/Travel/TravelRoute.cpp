/*
 * Works out one travel time in two chained map requests: a search turns the event's query into a
 * place, then directions to that place give the seconds. calculate() starts the chain and gives it
 * a fresh token, and each callback carries that token and returns if another run or a cancel has
 * replaced it. The chain ends in finish(), with found() or failed() after it, or in cancel(). One
 * timeout covers both requests together, and progress and errors go to the publication.
 */
#include "Services/Travel/TravelRoute.h"

#include "Base/Clock.h"
#include "Base/Text.h"
#include "Platform/MapService.h"
#include "Services/Travel/TravelDestinationQuery.h"
#include "Services/Travel/TravelPublication.h"
#include "Services/Travel/TravelSettingsFile.h"

#include <QtCore/QPointer>

#include <cmath>

namespace {

constexpr double SearchRegionMetres = 100'000;
// Seven days; a longer travel time is treated as no answer.
constexpr double LongestTripSeconds = 604'800;

// The finite checks turn away NaN and infinity; the ranges include their ends, so 90 and 180 pass.
bool isValidCoordinate(const MapCoordinate &c)
{
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::fabs(c.latitude) <= 90
        && std::fabs(c.longitude) <= 180;
}

QString present(const std::optional<QString> &text) { return text ? *text : QString(); }

} // namespace

TravelRoute::TravelRoute(const Clock &clock, Scheduler &scheduler, MapService *maps, TravelSettingsFile &settings,
                         TravelPublication &publication, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_maps(maps),
      m_settings(settings),
      m_publication(publication)
{
}

TravelRoute::~TravelRoute()
{
    // No map answer may arrive once its request is gone.
    m_search.reset();
    m_directions.reset();
}

// The storage text does not name the service. Any value without a case of its own falls through to
// the general service sentence.
QString TravelRoute::failureText(RouteFailure failure, const QString &service)
{
    switch (failure) {
    case RouteFailure::noDestination:
        return QStringLiteral("%1 found no destination. Add a street address or place name to the event location.")
            .arg(service);
    case RouteFailure::noRoute:
        return QStringLiteral("%1 found no route for this travel mode. Check the destination or choose another mode.")
            .arg(service);
    case RouteFailure::storage:
        return TravelSettingsFile::storageWarning();
    }
    return serviceFailureText(service);
}

QString TravelRoute::serviceFailureText(const QString &service)
{
    return QStringLiteral("%1 could not calculate travel time. Check the event address and your connection.")
        .arg(service);
}

QString TravelRoute::timeoutText(const QString &service)
{
    return QStringLiteral("%1 took too long. No leave alert will use an expired route.").arg(service);
}

QString TravelRoute::serviceName() const
{
    // The texts name the service that answers, as its credits do.
    return m_maps ? m_maps->credits().name : QStringLiteral("The route service");
}

QString TravelRoute::unavailableText()
{
    return QStringLiteral("Route unavailable. Another attempt is allowed after 15 minutes.");
}

// Starts a new run for the event. The event and origin are copied into the callbacks, so later
// changes by the caller do not reach a run under way. Results come through the signals and the
// publication, not from this call.
void TravelRoute::calculate(const SelectedEvent &selected, const Origin &origin)
{
    // Stamped before any request leaves, so a failed attempt counts as well.
    TravelSettings next = m_settings.settings();
    next.lastRouteAttempt = m_clock.now();
    m_settings.setSettings(std::move(next));
    m_settings.save();

    // Replaces the error of the previous run, and shows a storage error if the save above left
    // one.
    m_publication.setLastError(m_settings.persistenceError());
    m_publication.setCalculating(true);
    m_publication.setStatus(QStringLiteral("Finding the event location in %1…").arg(serviceName()));
    // From here on, callbacks of an earlier run no longer match and do nothing.
    m_id = QUuid::createUuid();
    const QUuid token = m_id;

    m_timeout = m_scheduler.after(TravelLimits::RouteTimeout, [this, token] {
        // The token stays the same after finish(), so the calculating flag is what tells a
        // finished run from one still waiting.
        if (m_id != token || !m_publication.isCalculating())
            return;
        // Replaces the token and drops both requests, so an answer cannot overwrite the timeout
        // message.
        cancel();
        m_publication.setLastError(timeoutText(serviceName()));
        m_publication.setStatus(unavailableText());
    });

    if (!m_maps) {
        // No map service on this host: the same outcome as a service error, after the call returns.
        m_scheduler.post([self = QPointer<TravelRoute>(this), token] {
            if (self)
                self->fail(token, serviceFailureText(self->serviceName()));
        });
        return;
    }
    MapSearchRequest request;
    request.query = selected.query;
    request.resultTypes = MapSearchRequest::address | MapSearchRequest::pointOfInterest;
    // The search is centred on the origin and spans 100 km each way across, so a bare place name
    // is looked up near where the trip starts.
    request.center = MapCoordinate{origin.latitude, origin.longitude};
    request.latitudinalMeters = SearchRegionMetres;
    request.longitudinalMeters = SearchRegionMetres;
    // The request dies with the route, and with it any answer still to come.
    m_search = m_maps->search(request, [this, token, selected, origin](const MapSearchReply &reply) {
        searchFinished(token, selected, origin, reply);
    });
}

void TravelRoute::searchFinished(const QUuid &token, const SelectedEvent &selected, const Origin &origin,
                                 const MapSearchReply &reply)
{
    if (m_id != token)
        return;
    if (reply.error)
        return fail(token, serviceFailureText(serviceName()));
    const MapItem *found = nullptr;
    // Takes the first item with usable coordinates, in the order of the reply; the names are not
    // compared with the query.
    for (const MapItem &item : reply.items) {
        if (isValidCoordinate(item.coordinate)) {
            found = &item;
            break;
        }
    }
    if (!found)
        return fail(token, failureText(RouteFailure::noDestination, serviceName()));

    // The shown name falls back from the placemark title to the item's name and then to the query,
    // so it is not left blank when the service gives no text.
    QString destination = present(found->placemarkTitle);
    if (destination.isEmpty())
        destination = present(found->name);
    if (destination.isEmpty())
        destination = selected.query;
    destination = Text::leadingCharacters(destination, TravelDestinationQuery::MaximumCharacters);

    MapDirectionsRequest request;
    request.source = MapCoordinate{origin.latitude, origin.longitude};
    // The found item itself is passed on, while the text above is only for display.
    request.destination = *found;
    // The mode is read now, not when the work started.
    request.transportType = m_settings.settings().mode == TravelMode::walking ? MapTransportType::walking
                                                                              : MapTransportType::automobile;
    request.requestsAlternateRoutes = false;
    // The trip is planned to arrive at the event's start, not to leave now.
    request.arrivalDate = selected.event.start;
    // The finished search is released once the directions are asked for; its answer has come.
    std::unique_ptr<MapRequest> finished = std::move(m_search);
    m_directions = m_maps->directions(request, [this, token, selected, destination](const MapDirectionsReply &answer) {
        directionsFinished(token, selected, destination, answer);
    });
    m_publication.setStatus(QStringLiteral("Calculating travel time with %1…").arg(serviceName()));
}

void TravelRoute::directionsFinished(const QUuid &token, const SelectedEvent &selected, const QString &destination,
                                     const MapDirectionsReply &reply)
{
    if (m_id != token)
        return;
    if (reply.error)
        return fail(token, serviceFailureText(serviceName()));
    std::optional<double> seconds;
    // Keeps the shortest usable time: 900, 0 and 720 give 720. Zero, negative, non-finite and
    // over-long times are skipped, and if nothing is left the run fails as having no route.
    for (const double time : reply.travelTimes) {
        if (std::isfinite(time) && time > 0 && time <= LongestTripSeconds && (!seconds || time < *seconds))
            seconds = time;
    }
    if (!seconds)
        return fail(token, failureText(RouteFailure::noRoute, serviceName()));

    // Filled from the reply before finish() releases the directions request. The key ties the
    // result to the event, origin and mode it was asked for.
    m_result = RouteResult{selected.key, destination, *seconds, m_clock.now(), reply.source};
    finish(token);
    m_publication.setLastError(m_settings.persistenceError());
    // Emitted last, so a slot sees the result stored and the calculating flag down, and may start
    // another run.
    Q_EMIT found();
}

// The common end for errors. A stale token changes nothing, so an old run cannot put its message
// over a newer one.
void TravelRoute::fail(const QUuid &token, const QString &message)
{
    if (m_id != token)
        return;
    finish(token);
    m_publication.setLastError(message);
    m_publication.setStatus(unavailableText());
    Q_EMIT failed();
}

// Ends a run from outside: the new token shuts out its callbacks, and neither found() nor failed()
// is emitted. The status line is left for the caller to set.
void TravelRoute::cancel()
{
    m_id = QUuid::createUuid();
    m_timeout.cancel();
    m_search.reset();
    m_directions.reset();
    m_publication.setCalculating(false);
}

// Ends a run from within. Unlike cancel() it keeps the token, so fail() and directionsFinished()
// can go on to report the outcome of the same run.
void TravelRoute::finish(const QUuid &token)
{
    if (m_id != token)
        return;
    m_timeout.cancel();
    m_search.reset();
    m_directions.reset();
    m_publication.setCalculating(false);
}
