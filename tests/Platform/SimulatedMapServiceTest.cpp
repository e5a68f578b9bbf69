/*
 * Tests simulated map searches and directions, whose replies are queued on a virtual clock and
 * delivered by runPending. The caller holds the handle that each request returns, and cancelling
 * or destroying it before the reply is due prevents the answer. Places and travel times are
 * computed from the request, so the same input gives the same result, until a scenario scripts a
 * failure, a stall or a fixed travel time.
 */
#include "Platform/Simulated/SimulatedMapService.h"

#include "Platform/Simulated/SimulatedHost.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

MapSearchRequest near(const QString &query)
{
    MapSearchRequest request;
    request.query = query;
    request.center = {52.52, 13.405};
    request.latitudinalMeters = request.longitudinalMeters = 100'000;
    return request;
}

// Flat approximation of distance: a degree of latitude counts as 111.2 km, and a degree of
// longitude shrinks with the cosine of the latitude. At 52.52 degrees the cosine is about 0.61, so
// one degree of longitude is about 68 km.
double kilometres(const MapCoordinate &a, const MapCoordinate &b)
{
    // Metres per degree near Berlin, close enough for a band check.
    const double dy = (a.latitude - b.latitude) * 111.2;
    const double dx = (a.longitude - b.longitude) * 111.2 * std::cos(a.latitude * 3.14159265 / 180);
    return std::hypot(dx, dy);
}

} // namespace

TEST(SimulatedMapServiceTest, AnswersDeterministicallyAfterTheCallReturns)
{
    VirtualTime time;
    SimulatedHost host(time);
    SimulatedMapService &maps = host.maps();
    EXPECT_EQ(host.platform().maps, &maps);

    QList<MapSearchReply> replies;
    const auto keep = [&replies](const MapSearchReply &reply) { replies.append(reply); };
    // The handles are kept in variables because dropping one would cancel its search before the
    // clock runs.
    auto first = maps.search(near(QStringLiteral("Main Street 1")), keep);
    auto pair = maps.search(near(QStringLiteral("48.137, 11.575")), keep);
    EXPECT_TRUE(replies.isEmpty()) << "never inside the call";
    time.runPending();
    ASSERT_EQ(replies.size(), 2);
    const MapItem found = replies.at(0).items.value(0);
    EXPECT_EQ(found.placemarkTitle, QStringLiteral("Main Street 1"));
    const double distance = kilometres(found.coordinate, {52.52, 13.405});
    // The band rules out a result on the centre itself as well as one far away, with room for the
    // error of the flat distance formula.
    EXPECT_GE(distance, 0.9);
    EXPECT_LE(distance, 20.1);
    EXPECT_EQ(SimulatedMapService::place(QStringLiteral("Main Street 1"), {52.52, 13.405}), found.coordinate)
        << "the same text lands on the same spot";
    EXPECT_EQ(replies.at(1).items.value(0).coordinate, (MapCoordinate{48.137, 11.575})) << "a pair is itself";
    EXPECT_EQ(maps.searches().size(), 2);

    QList<MapDirectionsReply> routes;
    MapDirectionsRequest request;
    request.source = {52.52, 13.405};
    request.destination = found;
    auto directions = maps.directions(request, [&routes](const MapDirectionsReply &reply) { routes.append(reply); });
    time.runPending();
    ASSERT_EQ(routes.size(), 1);
    // The expected time comes from the same static function, so this checks that the request's
    // source, destination and default transport type reach it, not the formula.
    EXPECT_EQ(routes.first().travelTimes.value(0),
              SimulatedMapService::travelSeconds(request.source, found.coordinate, MapTransportType::automobile));
}

TEST(SimulatedMapServiceTest, CancelledRequestsNeverAnswerAndTheScenarioScriptsFailures)
{
    VirtualTime time;
    SimulatedHost host(time);
    SimulatedMapService &maps = host.maps();
    int answers = 0;
    auto cancelled = maps.search(near(QStringLiteral("Lobby")), [&answers](const MapSearchReply &) { ++answers; });
    cancelled->cancel();
    // Resetting the returned handle at once destroys it, which counts as a cancellation just like
    // the explicit call above.
    maps.search(near(QStringLiteral("Lobby")), [&answers](const MapSearchReply &) { ++answers; }).reset();
    time.runPending();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(maps.cancellations(), 2);

    ASSERT_TRUE(host.applyScenario(R"({"maps": {"search": "fail", "directions": "noRoute", "travelSeconds": 900}})"));
    std::optional<MapSearchReply> searched;
    auto search = maps.search(near(QStringLiteral("Lobby")), [&searched](const MapSearchReply &r) { searched = r; });
    std::optional<MapDirectionsReply> routed;
    auto route = maps.directions({}, [&routed](const MapDirectionsReply &r) { routed = r; });
    time.runPending();
    ASSERT_TRUE(searched && routed);
    EXPECT_EQ(searched->error, SimulatedMapService::failureText());
    EXPECT_TRUE(routed->travelTimes.isEmpty());

    ASSERT_TRUE(host.applyScenario(R"({"maps": {"search": "stall", "directions": "answer"}})"));
    // travelSeconds is left out here on purpose for the last check: a member that is not mentioned
    // keeps its value.
    searched.reset();
    // Both results are cleared, otherwise the replies from the failing round would pass for new
    // ones.
    routed.reset();
    search = maps.search(near(QStringLiteral("Lobby")), [&searched](const MapSearchReply &r) { searched = r; });
    route = maps.directions({}, [&routed](const MapDirectionsReply &r) { routed = r; });
    time.runPending();
    EXPECT_FALSE(searched) << "a stalled search never answers";
    ASSERT_TRUE(routed);
    EXPECT_EQ(routed->travelTimes, QList<double>{900}) << "the scripted travel time stays until changed";

    for (const char *bad : {R"({"maps": 1})", R"({"maps": {"search": "maybe"}})", R"({"maps": {"directions": true}})",
                            R"({"maps": {"travelSeconds": "long"}})"})
        EXPECT_FALSE(host.applyScenario(bad)) << bad;
}
