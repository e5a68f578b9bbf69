#pragma once

#include "Platform/MapService.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <optional>

class Scheduler;
class SimulationScenario;

// Deterministic map search and directions. A "latitude, longitude" text is found at that point;
// any other text at a point derived from the text, 1 to 20 km from the search's centre. Travel
// time is the straight distance at a fixed speed per mode (30 km/h driving, 5 km/h walking),
// never under a minute. Either step can be made to find nothing, fail or never answer. Every
// request is recorded; answers arrive through the scheduler, never inside the call.
class SimulatedMapService final : public MapService
{
public:
    enum class SearchAnswer { answer, empty, fail, stall };
    enum class DirectionsAnswer { answer, noRoute, fail, stall };

    explicit SimulatedMapService(Scheduler &scheduler);
    ~SimulatedMapService() override;

    static QString sourceName() { return QStringLiteral("Simulated Maps"); }
    MapServiceCredits credits() const override;

    std::unique_ptr<MapRequest> search(const MapSearchRequest &request,
                                       std::function<void(const MapSearchReply &)> completion) override;
    std::unique_ptr<MapRequest> directions(const MapDirectionsRequest &request,
                                           std::function<void(const MapDirectionsReply &)> completion) override;

    void setSearchAnswer(SearchAnswer answer) { m_searchAnswer = answer; }
    void setDirectionsAnswer(DirectionsAnswer answer) { m_directionsAnswer = answer; }
    // A fixed travel time for every route, or none to derive it from the distance.
    void setTravelSeconds(std::optional<double> seconds) { m_travelSeconds = seconds; }

    // Where a text is found for a search centred on `center`.
    static MapCoordinate place(const QString &query, const MapCoordinate &center);
    // The derived travel time between two points.
    static double travelSeconds(const MapCoordinate &from, const MapCoordinate &to, MapTransportType type);
    // The error text of a failing step.
    static QString failureText() { return QStringLiteral("The map service is not reachable."); }

    const QList<MapSearchRequest> &searches() const { return m_searches; }
    const QList<MapDirectionsRequest> &directionsRequests() const { return m_directions; }
    // Requests cancelled (or dropped) before they answered.
    int cancellations() const { return *m_cancellations; }

    // Registers the "maps" member: an object with "search" ("answer", "empty", "fail" or
    // "stall"), "directions" ("answer", "noRoute", "fail" or "stall") and "travelSeconds" (a
    // number, or null to derive it).
    void registerScenarioMember(SimulationScenario &scenario);

private:
    class Request;
    std::unique_ptr<MapRequest> answerLater(bool answers, std::function<void()> deliver);

    Scheduler &m_scheduler;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<int> m_cancellations = std::make_shared<int>(0);
    SearchAnswer m_searchAnswer = SearchAnswer::answer;
    DirectionsAnswer m_directionsAnswer = DirectionsAnswer::answer;
    std::optional<double> m_travelSeconds;
    QList<MapSearchRequest> m_searches;
    QList<MapDirectionsRequest> m_directions;
};
