/*
 * Answers map searches and directions from arithmetic instead of a network. Each call records its
 * request, builds the reply at once from the current answer settings, and hands it to
 * answerLater(), which posts the delivery and returns a handle. The posted work and the handle
 * share a flag that decides between them: whichever clears it first wins, so a request is either
 * answered or counted as cancelled. A scenario can change the answer settings, which then apply to
 * later requests.
 */
#include "Platform/Simulated/SimulatedMapService.h"

#include "Base/NumberText.h"
#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QJsonObject>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double EarthRadiusMetres = 6'371'000;
// Metres per hour over seconds per hour: about 8.33 m/s driving and 1.39 m/s walking, so 1000 m
// takes 120 s or 720 s.
constexpr double DrivingMetresPerSecond = 30'000.0 / 3600.0;
constexpr double WalkingMetresPerSecond = 5'000.0 / 3600.0;
constexpr double ShortestTripSeconds = 60;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

} // namespace

// Answers once unless cancelled; the shared flag outlives the handle so a posted answer can
// tell that nobody waits for it any more.
class SimulatedMapService::Request final : public MapRequest
{
public:
    Request(std::shared_ptr<bool> live, std::shared_ptr<int> cancellations)
        : m_live(std::move(live)),
          m_cancellations(std::move(cancellations))
    {
    }
    // Dropping the handle cancels the request, so a caller must keep it for as long as it wants
    // the answer.
    ~Request() override { cancel(); }

    void cancel() override
    {
        // The flag is already false after an answer or an earlier cancel, so one request adds at
        // most one to the count, even when cancel() is followed by destruction.
        if (!*m_live)
            return;
        *m_live = false;
        ++*m_cancellations;
    }

private:
    std::shared_ptr<bool> m_live;
    // Shared with the service rather than referenced, so a handle that outlives the service can
    // still be cancelled.
    std::shared_ptr<int> m_cancellations;
};

SimulatedMapService::SimulatedMapService(Scheduler &scheduler) : m_scheduler(scheduler) { }

SimulatedMapService::~SimulatedMapService() { *m_alive = false; }

// Posts the delivery and returns its handle. With answers false nothing is posted, so the request
// stays live until its handle is cancelled or dropped, and that counts as a cancellation.
std::unique_ptr<MapRequest> SimulatedMapService::answerLater(bool answers, std::function<void()> deliver)
{
    auto live = std::make_shared<bool>(true);
    if (answers) {
        m_scheduler.post([live, alive = m_alive, deliver = std::move(deliver)] {
            if (!*live || !*alive)
                return;
            // Answered: a later cancel is no cancellation.
            *live = false;
            // The closure owns the flags and the completion, so the completion may destroy the
            // handle while it runs.
            deliver();
        });
    }
    return std::make_unique<Request>(live, m_cancellations);
}

std::unique_ptr<MapRequest> SimulatedMapService::search(const MapSearchRequest &request,
                                                        std::function<void(const MapSearchReply &)> completion)
{
    m_searches.append(request);
    MapSearchReply reply;
    // The outcome is fixed at the call: changing the search answer afterwards does not alter a
    // reply already on its way.
    switch (m_searchAnswer) {
    case SearchAnswer::answer:
        reply.items.append(MapItem{place(request.query, request.center), request.query, std::nullopt});
        break;
    case SearchAnswer::empty:
        break;
    case SearchAnswer::fail:
        reply.error = failureText();
        break;
    case SearchAnswer::stall:
        break;
    }
    return answerLater(m_searchAnswer != SearchAnswer::stall,
                       [reply, completion = std::move(completion)] { completion(reply); });
}

std::unique_ptr<MapRequest> SimulatedMapService::directions(const MapDirectionsRequest &request,
                                                            std::function<void(const MapDirectionsReply &)> completion)
{
    m_directions.append(request);
    MapDirectionsReply reply;
    // Set before the outcome is chosen, so empty and failed replies name their source too.
    reply.source = sourceName();
    switch (m_directionsAnswer) {
    case DirectionsAnswer::answer:
        // A fixed time replaces the derived one as it stands, without the one-minute minimum: 5
        // stays 5 seconds.
        reply.travelTimes.append(m_travelSeconds.value_or(
            travelSeconds(request.source, request.destination.coordinate, request.transportType)));
        break;
    case DirectionsAnswer::noRoute:
        break;
    case DirectionsAnswer::fail:
        reply.error = failureText();
        break;
    case DirectionsAnswer::stall:
        break;
    }
    return answerLater(m_directionsAnswer != DirectionsAnswer::stall,
                       [reply, completion = std::move(completion)] { completion(reply); });
}

MapCoordinate SimulatedMapService::place(const QString &query, const MapCoordinate &center)
{
    // A query that parses as a coordinate pair is returned as that point, and the centre plays no
    // part.
    if (const auto pair = NumberText::parseCoordinatePair(query))
        return {pair->latitude, pair->longitude};
    // The same text always lands on the same spot: a bearing and a distance from its hash.
    const QByteArray hash = QCryptographicHash::hash(query.toUtf8(), QCryptographicHash::Sha256);
    // Reads two hash bytes, high byte first, as a fraction from 0 up to but not including 1. Bytes
    // 0x80 0x00 give 32768 / 65536 = 0.5.
    const auto word = [&hash](int at) {
        return double((quint8(hash.at(at)) << 8) | quint8(hash.at(at + 1))) / 65536.0;
    };
    const double bearing = word(0) * 2 * std::numbers::pi;
    // The distance as an angle at the Earth's centre. A fraction of 0.5 gives 1000 + 9500 = 10500
    // m, or about 0.00165 radians; the distance stays just under 20 km because the fraction never
    // reaches 1.
    const double angular = (1000.0 + word(2) * 19'000.0) / EarthRadiusMetres;
    const double lat1 = radians(center.latitude);
    const double lon1 = radians(center.longitude);
    // The standard great-circle destination formula: start point, bearing and angular distance
    // give the new latitude, which the longitude step below then needs.
    const double lat2 = std::asin(std::sin(lat1) * std::cos(angular)
                                  + std::cos(lat1) * std::sin(angular) * std::cos(bearing));
    const double lon2 = lon1
        + std::atan2(std::sin(bearing) * std::sin(angular) * std::cos(lat1),
                     std::cos(angular) - std::sin(lat1) * std::sin(lat2));
    // Brings the longitude back into -180 to 180 when the step crosses the antimeridian: 180.1
    // becomes -179.9.
    double longitude = std::remainder(degrees(lon2), 360.0);
    return {degrees(lat2), longitude};
}

double SimulatedMapService::travelSeconds(const MapCoordinate &from, const MapCoordinate &to, MapTransportType type)
{
    // Haversine distance.
    const double dLat = radians(to.latitude - from.latitude);
    // The difference needs no wrapping, because only the squared sine of its half is used. From
    // 179 to -179 it is -358 degrees, which gives the same result as 2 degrees.
    const double dLon = radians(to.longitude - from.longitude);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(radians(from.latitude)) * std::cos(radians(to.latitude)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push a slightly above 1 for nearly opposite points; the clamp keeps the square
    // root from yielding NaN.
    const double metres = 2 * EarthRadiusMetres * std::atan2(std::sqrt(a), std::sqrt(std::max(0.0, 1 - a)));
    const double speed = type == MapTransportType::walking ? WalkingMetresPerSecond : DrivingMetresPerSecond;
    // Rounded to whole seconds, then raised to the minimum. 400 m takes 288 s on foot, but the 48
    // s by car becomes 60.
    return std::max(ShortestTripSeconds, std::round(metres / speed));
}

void SimulatedMapService::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(QStringLiteral("maps"), m_alive,
                             {QStringLiteral("search"), QStringLiteral("directions"), QStringLiteral("travelSeconds")},
                             [this](const QJsonObject &object, QStringList *) {
                                 using Parsed = SimulationScenario::Parsed;
                                 SearchAnswer search = m_searchAnswer;
                                 DirectionsAnswer directions = m_directionsAnswer;
                                 std::optional<double> seconds = m_travelSeconds;

                                 QString error;
                                 if (!SimulationScenario::readChoice(object, QStringLiteral("search"),
                                                                     {{u"answer", SearchAnswer::answer},
                                                                      {u"empty", SearchAnswer::empty},
                                                                      {u"fail", SearchAnswer::fail},
                                                                      {u"stall", SearchAnswer::stall}},
                                                                     &search, &error)
                                     || !SimulationScenario::readChoice(object, QStringLiteral("directions"),
                                                                        {{u"answer", DirectionsAnswer::answer},
                                                                         {u"noRoute", DirectionsAnswer::noRoute},
                                                                         {u"fail", DirectionsAnswer::fail},
                                                                         {u"stall", DirectionsAnswer::stall}},
                                                                        &directions, &error))
                                     return Parsed::failure(error);
                                 const QJsonValue secondsValue = object.value(u"travelSeconds");
                                 // Null returns to derived times, whereas an absent key is
                                 // undefined and keeps the current setting.
                                 if (secondsValue.isNull()) {
                                     seconds.reset();
                                 } else if (!secondsValue.isUndefined()) {
                                     if (!secondsValue.isDouble() || !std::isfinite(secondsValue.toDouble()))
                                         return Parsed::failure(
                                             QStringLiteral("\"travelSeconds\" must be a number or null"));
                                     seconds = secondsValue.toDouble();
                                 }
                                 // All three settings change together, and only after the whole
                                 // object has parsed.
                                 return Parsed::ok([this, search, directions, seconds] {
                                     m_searchAnswer = search;
                                     m_directionsAnswer = directions;
                                     m_travelSeconds = seconds;
                                 });
                             });
}

MapServiceCredits SimulatedMapService::credits() const
{
    // Made-up places and straight-line times: nobody's data to credit.
    return {sourceName(), QStringLiteral("the simulated place search"), QStringLiteral("the simulated router"), {}, {}};
}
