/*
 * Answers place searches and route requests over HTTP and gives the caller a handle that cancels
 * when destroyed. Both kinds take the same path: build a URL, look it up among the kept answers,
 * otherwise wait for the service's next slot, download, parse, keep a good reply and call the
 * completion. A URL that could not be built is empty and becomes an error reply further down.
 * Searches and routes have separate kept answers and slots. Two shared flags guard late callbacks,
 * one per request and one for the lifetime of the service.
 */
#include "Platform/Linux/OsmMapService.h"

#include "Base/Clock.h"
#include "Network/IsolatedNetwork.h"
#include "Platform/Linux/OsmReplies.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkRequest>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Length of one degree of latitude, and of one degree of longitude at the equator; searchURL()
// scales the latter by the cosine of the latitude.
constexpr double MetresPerDegree = 111'320;

// Infinity and not-a-number are refused because they would otherwise reach the URL as text.
// Exactly 90 and 180 degrees are allowed.
bool validPoint(const MapCoordinate &point)
{
    return std::isfinite(point.latitude) && std::isfinite(point.longitude) && std::fabs(point.latitude) <= 90
        && std::fabs(point.longitude) <= 180;
}

// Six decimals are about 0.11 m of latitude. The fixed format avoids exponents for small values
// and gives the same text for points that agree after rounding, so they can share a kept answer.
QString degreesText(double value) { return QString::number(value, 'f', 6); }

// A query string whose values are percent-encoded whole: a "+", "&" or "#" in a place name
// stays part of it.
QString queryText(const QList<QPair<QString, QString>> &items)
{
    QString text;
    for (const auto &[key, value] : items) {
        if (!text.isEmpty())
            text += u'&';
        // Keys go in unencoded, so they must be plain names. A value such as "A&B" becomes
        // "A%26B".
        text += key + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return text;
}

QUrl withPathAndQuery(QUrl root, const QString &path, const QList<QPair<QString, QString>> &items)
{
    // The root is a copy, and any path it had is replaced. Strict mode does not repair a bad
    // query, so an unusable result shows as invalid and is returned as an empty URL.
    root.setPath(path);
    root.setQuery(queryText(items), QUrl::StrictMode);
    return root.isValid() ? root : QUrl();
}

} // namespace

// Shared by the caller's handle, the waiting task and the download's callback, so it lives as long
// as the last of them. The live flag turns false once, on the answer or on cancelling, and
// whichever comes first rules out the other.
struct OsmMapService::Pending
{
    bool live = true;
    ScheduledTask wait;
    QPointer<IsolatedDownload> download;
};

// Cancelling ends the wait for a slot or the transfer; the answer of a cancelled request, or of
// one already answered, is never delivered.
class OsmMapService::Request final : public MapRequest
{
public:
    explicit Request(std::shared_ptr<Pending> pending) : m_pending(std::move(pending)) { }
    // Dropping the handle cancels, so a caller must hold it until the answer has come.
    ~Request() override { cancel(); }

    void cancel() override
    {
        if (!m_pending->live)
            return;
        // Cleared before the transfer is cancelled, so a callback set off by the cancelling finds
        // the request dead and delivers nothing.
        m_pending->live = false;
        m_pending->wait.cancel();
        // The guarded pointer is null until the slot comes up, and again once the download is
        // destroyed.
        if (m_pending->download)
            m_pending->download->cancel();
    }

private:
    std::shared_ptr<Pending> m_pending;
};

// An override replaces both addresses at once, and hosts() then names the shared host a single
// time.
OsmMapService::OsmMapService(const Clock &clock, Scheduler &scheduler, QString userAgent,
                             const std::optional<QString> &baseOverride, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_userAgent(std::move(userAgent)),
      m_searchRoot(IsolatedNetwork::serviceRoot(baseOverride.value_or(defaultSearchRoot()))),
      m_routingRoot(IsolatedNetwork::serviceRoot(baseOverride.value_or(defaultRoutingRoot()))),
      m_network(IsolatedNetwork::makeManager(this))
{
}

// Tasks already given to the scheduler hold a copy of this shared flag and check it before they
// touch the service.
OsmMapService::~OsmMapService() { *m_alive = false; }

QString OsmMapService::hosts() const
{
    if (m_searchRoot.host() == m_routingRoot.host())
        return m_searchRoot.host();
    return m_searchRoot.host() + QStringLiteral(", ") + m_routingRoot.host();
}

QUrl OsmMapService::searchURL(const MapSearchRequest &request) const
{
    // A query of nothing but spaces is not sent: the empty URL makes fetch() answer with an error.
    if (!m_searchRoot.isValid() || request.query.trimmed().isEmpty())
        return {};
    QList<QPair<QString, QString>> items{{QStringLiteral("q"), request.query},
                                         {QStringLiteral("format"), QStringLiteral("jsonv2")},
                                         {QStringLiteral("limit"), QString::number(SearchLimit)}};
    // The region is a preference, as the platform's search treats it: places outside it still come.
    const MapCoordinate &center = request.center;
    // A region that is invalid, zero or negative in size is left out, and the search goes ahead
    // without it.
    if (validPoint(center) && std::isfinite(request.latitudinalMeters) && std::isfinite(request.longitudinalMeters)
        && request.latitudinalMeters > 0 && request.longitudinalMeters > 0) {
        // For a span of 111,320 m both ways, half the height is 0.5 degrees. At latitude 60 the
        // cosine is 0.5, so half the width is 1 degree.
        const double halfLatitude = request.latitudinalMeters / 2 / MetresPerDegree;
        // The cosine falls to 0 at the poles; the floor of 0.01 keeps the division finite, and the
        // half width is then capped at 180 degrees.
        const double cosine = std::max(0.01, std::cos(center.latitude * std::numbers::pi / 180));
        const double halfLongitude = std::min(180.0, request.longitudinalMeters / 2 / (MetresPerDegree * cosine));
        const auto latitude = [](double value) { return std::clamp(value, -90.0, 90.0); };
        const auto longitude = [](double value) { return std::clamp(value, -180.0, 180.0); };
        // The order is west, north, east, south. Values are cut at the edge of the range and not
        // wrapped: a centre at longitude 179.9 with a half width of 0.5 gives 179.4 to 180.
        items.append({QStringLiteral("viewbox"),
                      degreesText(longitude(center.longitude - halfLongitude)) + u','
                          + degreesText(latitude(center.latitude + halfLatitude)) + u','
                          + degreesText(longitude(center.longitude + halfLongitude)) + u','
                          + degreesText(latitude(center.latitude - halfLatitude))});
    }
    return withPathAndQuery(m_searchRoot, QStringLiteral("/search"), items);
}

// Both points must be valid, or the URL is empty. Types of transport other than walking use the
// car profile.
QUrl OsmMapService::routeURL(const MapDirectionsRequest &request) const
{
    const MapCoordinate &from = request.source;
    const MapCoordinate &to = request.destination.coordinate;
    if (!m_routingRoot.isValid() || !validPoint(from) || !validPoint(to))
        return {};
    // One routing server per way of travelling; the travel time takes no arrival time into account.
    const QString profile = request.transportType == MapTransportType::walking
        ? QStringLiteral("/routed-foot/route/v1/foot/")
        : QStringLiteral("/routed-car/route/v1/driving/");
    // The routing service takes longitude before latitude, so latitude 52.5 and longitude 13.4 are
    // written "13.400000,52.500000". Swapping them would ask about another place.
    const QString points = degreesText(from.longitude) + u',' + degreesText(from.latitude) + u';'
        + degreesText(to.longitude) + u',' + degreesText(to.latitude);
    return withPathAndQuery(m_routingRoot, profile + points,
                            {{QStringLiteral("overview"), QStringLiteral("false")},
                             {QStringLiteral("steps"), QStringLiteral("false")},
                             {QStringLiteral("alternatives"),
                              request.requestsAlternateRoutes ? QStringLiteral("true") : QStringLiteral("false")}});
}

std::unique_ptr<MapRequest> OsmMapService::search(const MapSearchRequest &request,
                                                  std::function<void(const MapSearchReply &)> completion)
{
    return ask(m_searches, searchURL(request), MaximumSearchBytes, &OsmMapService::searchReply, std::move(completion));
}

std::unique_ptr<MapRequest> OsmMapService::directions(const MapDirectionsRequest &request,
                                                      std::function<void(const MapDirectionsReply &)> completion)
{
    return ask(m_routes, routeURL(request), MaximumRouteBytes, &OsmMapService::routeReply, std::move(completion));
}

MapSearchReply OsmMapService::searchReply(const IsolatedDownload::Result &result)
{
    MapSearchReply reply;
    if (const auto *failure = std::get_if<IsolatedDownload::Failure>(&result)) {
        reply.error = failureText(*failure, QStringLiteral("The place search"));
        return reply;
    }
    // A body that arrived can still be unreadable as places, in which case the parser's own text
    // becomes the error.
    auto places = OsmReplies::places(std::get<QByteArray>(result));
    if (auto *error = std::get_if<QString>(&places))
        reply.error = *error;
    else
        reply.items = std::get<QList<MapItem>>(std::move(places));
    return reply;
}

MapDirectionsReply OsmMapService::routeReply(const IsolatedDownload::Result &result)
{
    MapDirectionsReply reply;
    // Set before the result is looked at, so failed replies name the source too.
    reply.source = sourceName();
    if (const auto *body = std::get_if<QByteArray>(&result)) {
        auto times = OsmReplies::travelTimes(*body);
        if (auto *error = std::get_if<QString>(&times))
            reply.error = *error;
        else
            reply.travelTimes = std::get<QList<double>>(std::move(times));
        return reply;
    }
    const auto &failure = std::get<IsolatedDownload::Failure>(result);
    // OSRM tells of a route it cannot find with a client error and a code of its own: no route,
    // which is no failure of the service.
    const auto times = failure.body.isEmpty() ? std::variant<QList<double>, QString>(QString())
                                              : OsmReplies::travelTimes(failure.body);
    const auto *none = std::get_if<QList<double>>(&times);
    // An empty list read from the failure's body means no route, and the reply then has neither an
    // error nor times. An empty body, an unreadable one or one with times in it counts as a
    // failure of the service.
    if (!none || !none->isEmpty())
        reply.error = failureText(failure, QStringLiteral("The route service"));
    return reply;
}

template<class Reply>
std::unique_ptr<MapRequest> OsmMapService::ask(Service<Reply> &service, const QUrl &url, qint64 maximumBytes,
                                               Reply (*read)(const IsolatedDownload::Result &),
                                               std::function<void(const Reply &)> completion)
{
    // The whole encoded URL is the key, so requests that differ in a parameter are kept apart.
    const QString key = url.toString(QUrl::FullyEncoded);
    // The reply is copied into the task, because the kept entry may be pushed out before the task
    // runs. A kept answer uses up no slot.
    if (const auto kept = service.kept.constFind(key); url.isValid() && kept != service.kept.cend())
        return answerLater([reply = *kept, completion = std::move(completion)] { completion(reply); });
    // The answer comes only while this service lives: the transfer is its child.
    return fetch(service.nextSlot, url, maximumBytes,
                 [&service, read, key, completion = std::move(completion)](const IsolatedDownload::Result &result) {
                     const Reply reply = read(result);
                     // Failures are not kept, so the same request asks the network again. A good
                     // reply is kept before the completion runs, which lets a repeat asked from
                     // inside it find the answer.
                     if (!reply.error)
                         keep(service, key, reply);
                     completion(reply);
                 });
}

std::unique_ptr<MapRequest> OsmMapService::fetch(std::chrono::nanoseconds &nextSlot, const QUrl &url,
                                                 qint64 maximumBytes,
                                                 std::function<void(const IsolatedDownload::Result &)> done)
{
    // Reported as a transport failure because failureText() passes on the description of that kind
    // unchanged.
    if (!url.isValid()) {
        return answerLater([done = std::move(done)] {
            done(IsolatedDownload::Failure{IsolatedDownload::Failure::Kind::transport,
                                           0,
                                           QStringLiteral("The map service's address is not usable."),
                                           {}});
        });
    }
    auto pending = std::make_shared<Pending>();
    // Each service is asked at most once a second, in the order of the requests.
    const std::chrono::nanoseconds now = m_clock.uptime();
    // With the service free, three requests at second 10 get the slots 10, 11 and 12. After an
    // idle spell max() picks the present, so unused seconds are not saved up. A request cancelled
    // while it waits does not give its slot back.
    const std::chrono::nanoseconds slot = std::max(now, nextSlot);
    nextSlot = slot + RequestSpacing;
    auto send = [this, alive = m_alive, pending, url, maximumBytes, done = std::move(done)] {
        // The alive flag is tested first: with the service gone, neither this nor its members may
        // be touched.
        if (!*alive || !pending->live)
            return;
        auto *download = new IsolatedDownload(m_scheduler, *m_network,
                                              {maximumBytes, InactivityLimit, TotalLimit, true}, this);
        pending->download = download;
        QNetworkRequest request = IsolatedNetwork::request(url);
        request.setRawHeader("Accept", "application/json");
        request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
        // Place names are asked for in the language of the default locale.
        request.setRawHeader("Accept-Language", QLocale().bcp47Name().toLatin1());
        download->load(std::move(request), [pending, done](IsolatedDownload::Result result) {
            if (!pending->live)
                return;
            // Marked as answered before the call, so a completion that destroys its own handle
            // does not cancel the finished download.
            pending->live = false;
            done(result);
        });
    };
    // Rounded up, so 0.4 ms becomes 1 ms. Rounding down would send before the slot and break the
    // spacing.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(slot - now);
    // A request whose slot is now is sent within this call; others keep their task in the shared
    // record so cancel() can end the wait.
    if (wait.count() > 0)
        pending->wait = m_scheduler.after(wait, std::move(send));
    else
        send();
    return std::make_unique<Request>(pending);
}

std::unique_ptr<MapRequest> OsmMapService::answerLater(std::function<void()> deliver)
{
    auto pending = std::make_shared<Pending>();
    // No task is kept for this one, so cancel() stops it through the live flag alone.
    m_scheduler.post([pending, alive = m_alive, deliver = std::move(deliver)] {
        if (!*alive || !pending->live)
            return;
        pending->live = false;
        deliver();
    });
    return std::make_unique<Request>(pending);
}

template<class Reply> void OsmMapService::keep(Service<Reply> &service, const QString &key, const Reply &reply)
{
    // Two equal requests under way together both arrive here. The second replaces the reply but
    // adds no second place in the order, which would push the entry out early. Entries leave in
    // the order they were first stored; reading one does not renew it.
    if (!service.kept.contains(key))
        service.keptOrder.append(key);
    service.kept.insert(key, reply);
    while (service.keptOrder.size() > MaximumKeptAnswers)
        service.kept.remove(service.keptOrder.takeFirst());
}

QString OsmMapService::failureText(const IsolatedDownload::Failure &failure, const QString &service)
{
    using Kind = IsolatedDownload::Failure::Kind;
    switch (failure.kind) {
    case Kind::invalidResponse:
        return service + QStringLiteral(" sent no usable answer.");
    case Kind::tooLarge:
        return service + QStringLiteral("'s answer is too large.");
    case Kind::status:
        return service + QStringLiteral(" answered with HTTP status %1.").arg(failure.status);
    case Kind::undecodable:
        return service + QStringLiteral("'s answer could not be decompressed: %1.").arg(failure.description);
    // The description stands alone here, without the name of the service in front.
    case Kind::transport:
        return failure.description;
    case Kind::timedOut:
        return service + QStringLiteral(" took too long to answer.");
    case Kind::cancelled:
        break;
    }
    return service + QStringLiteral(" was cancelled.");
}

// The source name is the one routeReply() puts in its replies, so credit and answer agree.
MapServiceCredits OsmMapService::credits() const
{
    // The data is under the Open Database Licence, which asks for this credit and link.
    return {sourceName(), QStringLiteral("OpenStreetMap's Nominatim"), QStringLiteral("OSRM"),
            QStringLiteral("\u00a9 OpenStreetMap contributors"),
            QUrl(QStringLiteral("https://www.openstreetmap.org/copyright"))};
}
