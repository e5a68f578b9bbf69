/*
 * Runs the map service against an HTTP stub on this machine, so a test can check both the request
 * that leaves and the answer that comes back through the callback. Time is virtual: a test moves
 * it with advance(), and work that has become due runs only while the event loop is pumped through
 * settle() or idle(). A typical test queues a stub reply, starts a request, moves the clock if the
 * request has to wait its turn, settles, then reads the recorded requests and the answer. The last
 * test needs neither network nor clock and feeds raw bodies straight to the reply parser.
 */
#include "Platform/Linux/OsmMapService.h"

#include "Platform/Linux/OsmReplies.h"
#include "TestSupport/Network/HttpStubServer.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

// Place search and travel times from OpenStreetMap's services, against a loopback stub.

namespace {

using namespace std::chrono_literals;
using Reply = HttpStubServer::Reply;

constexpr const char *Places = R"([
  {"place_id": 1, "lat": "52.5167", "lon": "13.3833", "name": "",
   "display_name": "Main Street 1,\n Mitte,\u0007 Berlin"},
  {"place_id": 2, "lat": "north", "lon": "13.0", "display_name": "Nowhere"},
  {"place_id": 3, "lat": 48.1, "lon": 11.6, "name": "Marienplatz", "display_name": "Marienplatz, München"}
])";

// The middle duration is text, so just 1234.5 and 1500 can be read as travel times.
constexpr const char *Route = R"({"code": "Ok", "routes": [{"duration": 1234.5, "distance": 9000},
  {"duration": "long"}, {"duration": 1500}], "waypoints": []})";

MapSearchRequest searchFor(const QString &query)
{
    MapSearchRequest request;
    request.query = query;
    request.center = {52.52, 13.405};
    request.latitudinalMeters = 100'000;
    request.longitudinalMeters = 100'000;
    return request;
}

MapDirectionsRequest route(MapTransportType type = MapTransportType::automobile)
{
    MapDirectionsRequest request;
    request.source = {52.52, 13.405};
    request.destination.coordinate = {52.5167, 13.3833};
    request.transportType = type;
    return request;
}

// A failed listen() ends SetUp early, and GoogleTest then skips the test body, so no test runs
// with a null service.
class OsmMapServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stub.listen());
        // The base URL is taken after listen() has succeeded. The one VirtualTime object fills
        // both leading parameters, so a single advance() moves everything the service does by
        // time.
        service = std::make_unique<OsmMapService>(time, time, QStringLiteral("Tessaryn/9.9"), stub.baseURL());
    }

    // Holds the outcome and the handle that keeps a request alive. The callback writes through a
    // reference to this object, so it must stay in place while the request is pending. Members are
    // destroyed in reverse order, so the handle goes before the reply it could write to.
    template<class Result> struct Answer
    {
        std::optional<Result> reply;
        std::unique_ptr<MapRequest> request;
    };
    void search(Answer<MapSearchReply> &answer, const QString &query)
    {
        answer.reply.reset();
        // An old handle in the answer is replaced only after the new request has started. The
        // reply was cleared first, so a value seen later belongs to this call.
        answer.request = service->search(searchFor(query), [&answer](const MapSearchReply &r) { answer.reply = r; });
    }
    void directions(Answer<MapDirectionsReply> &answer, const MapDirectionsRequest &request = route())
    {
        answer.reply.reset();
        answer.request = service->directions(request, [&answer](const MapDirectionsReply &r) { answer.reply = r; });
    }
    // Pumps the event loop and runs due work until the condition holds. It does not advance the
    // clock, so work due later needs an advance() first. The result must be asserted, since false
    // means the condition was never met.
    bool settle(const std::function<bool()> &done)
    {
        return pumpUntil(done, [this] { time.runPending(); });
    }
    // Lets the event loop and due work run for a moment without waiting on anything.
    void idle()
    {
        // The condition is never true, so this runs until the 100 ms limit; checks that nothing
        // happened depend on that full wait.
        pumpUntil([] { return false; }, [this] { time.runPending(); }, 100ms);
    }

    // The service is declared last and so destroyed first, while the clock and stub it was built
    // on still exist.
    VirtualTime time;
    HttpStubServer stub;
    std::unique_ptr<OsmMapService> service;
};

} // namespace

TEST_F(OsmMapServiceTest, ASearchAsksNominatimAsItsRulesSayAndReadsThePlaces)
{
    stub.enqueue(Reply::json(Places));
    Answer<MapSearchReply> answer;
    search(answer, QStringLiteral("Main St 1 & Co + Partner #2"));
    EXPECT_FALSE(answer.reply) << "never inside the call";
    ASSERT_TRUE(settle([&] { return answer.reply.has_value(); }));

    ASSERT_EQ(stub.requests().size(), 1);
    const auto &sent = stub.requests().first();
    EXPECT_EQ(sent.path(), QStringLiteral("/search"));
    const auto items = sent.queryItems();
    ASSERT_EQ(items.size(), 4);
    // The query is compared in its encoded form. A bare & would start another parameter, # would
    // cut the URL off, and + could be read as a space.
    EXPECT_EQ(items.at(0),
              qMakePair(QStringLiteral("q"), QStringLiteral("Main%20St%201%20%26%20Co%20%2B%20Partner%20%232")));
    EXPECT_EQ(items.at(1), qMakePair(QStringLiteral("format"), QStringLiteral("jsonv2")));
    EXPECT_EQ(items.at(2), qMakePair(QStringLiteral("limit"), QStringLiteral("5")));
    // 50 km each way around the centre: west, north, east, south.
    EXPECT_EQ(items.at(3).first, QStringLiteral("viewbox"));
    // The commas are percent-encoded too, so the box is split at %2C.
    const QStringList box = items.at(3).second.split(QStringLiteral("%2C"));
    ASSERT_EQ(box.size(), 4) << items.at(3).second.toStdString();
    // 50 km is about 0.449 degrees of latitude. At 52.52 degrees north a degree of longitude is
    // only about 68 km, so the same distance is about 0.738 degrees: 13.405 - 0.738 gives 12.667.
    EXPECT_NEAR(box.at(0).toDouble(), 12.67, 0.01);
    EXPECT_NEAR(box.at(1).toDouble(), 52.969, 0.001);
    EXPECT_NEAR(box.at(2).toDouble(), 14.14, 0.01);
    EXPECT_NEAR(box.at(3).toDouble(), 52.071, 0.001);
    EXPECT_EQ(sent.header("User-Agent"), QByteArray("Tessaryn/9.9"));
    EXPECT_EQ(sent.header("Cookie"), std::nullopt);
    EXPECT_EQ(sent.header("Accept"), QByteArray("application/json"));

    ASSERT_FALSE(answer.reply->error);
    ASSERT_EQ(answer.reply->items.size(), 2) << "the entry without a readable latitude is skipped";
    const MapItem &first = answer.reply->items.at(0);
    EXPECT_EQ(first.coordinate, (MapCoordinate{52.5167, 13.3833}));
    // The line break becomes a space next to the one already there, hence two spaces before Mitte,
    // while the control character is dropped without a substitute.
    EXPECT_EQ(first.placemarkTitle, QStringLiteral("Main Street 1,  Mitte, Berlin"))
        << "one line, no control characters";
    // An empty name counts as no name.
    EXPECT_EQ(first.name, std::nullopt);
    EXPECT_EQ(answer.reply->items.at(1).name, QStringLiteral("Marienplatz"));

    // The same question is answered from the session's answers, still never inside the call.
    time.advance(5s);
    Answer<MapSearchReply> again;
    search(again, QStringLiteral("Main St 1 & Co + Partner #2"));
    EXPECT_FALSE(again.reply);
    ASSERT_TRUE(settle([&] { return again.reply.has_value(); }));
    EXPECT_EQ(again.reply->items, answer.reply->items);
    EXPECT_EQ(stub.requests().size(), 1);
}

TEST_F(OsmMapServiceTest, SearchesLeaveAtMostOnceASecondAndAWaitingOneCanBeCancelled)
{
    stub.setDefaultReply(Reply::json("[]"));
    Answer<MapSearchReply> first, second, third;
    search(first, QStringLiteral("one"));
    search(second, QStringLiteral("two"));
    search(third, QStringLiteral("three"));
    ASSERT_TRUE(settle([&] { return first.reply.has_value(); }));
    idle();
    EXPECT_EQ(stub.requests().size(), 1);

    // 999 ms and then 1 ms test both sides of the limit: nothing leaves just before the full
    // second, and the second search leaves exactly on it.
    time.advance(999ms);
    idle();
    EXPECT_EQ(stub.requests().size(), 1);
    time.advance(1ms);
    ASSERT_TRUE(settle([&] { return second.reply.has_value(); }));
    EXPECT_EQ(stub.requests().size(), 2);

    // The third waits for its slot; cancelled there, it never leaves and never answers.
    third.request->cancel();
    // Two seconds is more than the third search would have had to wait after the second, so its
    // slot has certainly passed.
    time.advance(2s);
    idle();
    EXPECT_EQ(stub.requests().size(), 2);
    EXPECT_FALSE(third.reply);
    // An empty answer is an answer: no place, no error.
    EXPECT_TRUE(second.reply->items.isEmpty());
    EXPECT_FALSE(second.reply->error);
}

TEST_F(OsmMapServiceTest, DirectionsAskOsrmForTheModeAndTellTheirSource)
{
    stub.enqueue(Reply::json(Route));
    Answer<MapDirectionsReply> driving;
    directions(driving);
    ASSERT_TRUE(settle([&] { return driving.reply.has_value(); }));
    ASSERT_EQ(stub.requests().size(), 1);
    // OSRM takes longitude before latitude, the reverse of MapCoordinate, here with six decimals
    // and a semicolon between source and destination.
    EXPECT_EQ(stub.requests().at(0).path(),
              QStringLiteral("/routed-car/route/v1/driving/13.405000,52.520000;13.383300,52.516700"));
    // value() returns an empty pair when the index is out of range, so a shorter query fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(stub.requests().at(0).queryItems().value(2),
              qMakePair(QStringLiteral("alternatives"), QStringLiteral("false")));
    EXPECT_EQ(driving.reply->travelTimes, (QList<double>{1234.5, 1500}));
    EXPECT_FALSE(driving.reply->error);
    EXPECT_EQ(driving.reply->source, QStringLiteral("OpenStreetMap"));

    // Walking goes to the walking router. OSRM says it found no route with a client error and a
    // code of its own: no route, and no failure of the service.
    stub.enqueue(Reply::json(R"({"code": "NoRoute", "message": "Impossible route between points"})", 400));
    Answer<MapDirectionsReply> walking;
    directions(walking, route(MapTransportType::walking));
    // Gives a request held back by the spacing between requests its turn.
    time.advance(1s);
    ASSERT_TRUE(settle([&] { return walking.reply.has_value(); }));
    EXPECT_TRUE(stub.requests().at(1).path().startsWith(QStringLiteral("/routed-foot/route/v1/foot/")));
    EXPECT_TRUE(walking.reply->travelTimes.isEmpty());
    EXPECT_FALSE(walking.reply->error);
    EXPECT_EQ(walking.reply->source, QStringLiteral("OpenStreetMap"));
}

TEST_F(OsmMapServiceTest, FailuresOfTheServiceBecomeErrorsAndAreNotKept)
{
    // The HTTP status outweighs the body: a 502 fails even with code Ok, and a 400 with
    // InvalidQuery reports the status, unlike the 400 with NoRoute above. With a successful status
    // the service's own message is quoted, made into one line and closed with a full stop. The
    // last cases exceed the limits with 40 nested arrays and a body of a little over 70 KiB.
    const struct
    {
        const char *name;
        Reply reply;
        QString error;
    } cases[] = {
        {"server error", Reply::json(R"({"code": "Ok"})", 502),
         QStringLiteral("The route service answered with HTTP status 502.")},
        {"refused query", Reply::json(R"({"code": "InvalidQuery", "message": "Query string\u0000 malformed"})", 400),
         QStringLiteral("The route service answered with HTTP status 400.")},
        {"other code", Reply::json(R"({"code": "TooBig", "message": "Too many\ntable coordinates"})"),
         QStringLiteral("The route service failed: Too many table coordinates.")},
        {"no JSON", Reply::json("<html>"), QStringLiteral("The route service's answer is not valid JSON.")},
        {"too deep", Reply::json(QByteArray(40, '[') + QByteArray(40, ']')),
         QStringLiteral("The route service's answer is nested too deeply.")},
        {"too large", Reply::json("{\"code\": \"Ok\", \"pad\": \"" + QByteArray(70 * 1024, 'x') + "\"}"),
         QStringLiteral("The route service's answer is too large.")},
    };
    for (const auto &c : cases) {
        stub.enqueue(c.reply);
        Answer<MapDirectionsReply> answer;
        // Every case asks for the same route, so a failure kept from one case would show up as the
        // wrong error in the next.
        directions(answer);
        time.advance(1s);
        ASSERT_TRUE(settle([&] { return answer.reply.has_value(); })) << c.name;
        EXPECT_EQ(answer.reply->error, c.error) << c.name;
        EXPECT_TRUE(answer.reply->travelTimes.isEmpty()) << c.name;
    }
    // None was kept: the same route is asked for again.
    const qsizetype asked = stub.requests().size();
    stub.enqueue(Reply::json(Route));
    Answer<MapDirectionsReply> answer;
    directions(answer);
    time.advance(1s);
    ASSERT_TRUE(settle([&] { return answer.reply.has_value(); }));
    EXPECT_EQ(stub.requests().size(), asked + 1);
    EXPECT_FALSE(answer.reply->error);
}

TEST_F(OsmMapServiceTest, ADestroyedRequestNeverAnswersAndASilentServiceTimesOut)
{
    stub.setDefaultReply(Reply::silence());
    Answer<MapSearchReply> dropped;
    search(dropped, QStringLiteral("dropped"));
    // Waits until the stub has the request, so the handle is destroyed while an answer is
    // outstanding and not while the search is still queued.
    ASSERT_TRUE(settle([&] { return stub.requests().size() == 1; }));
    dropped.request.reset();
    idle();
    EXPECT_FALSE(dropped.reply);

    Answer<MapSearchReply> waiting;
    search(waiting, QStringLiteral("waiting"));
    time.advance(1s);
    // The request must have reached the stub before the clock jumps by the inactivity limit;
    // otherwise the jump could pass before the wait for an answer has begun.
    ASSERT_TRUE(settle([&] { return stub.requests().size() == 2; }));
    time.advance(OsmMapService::InactivityLimit);
    ASSERT_TRUE(settle([&] { return waiting.reply.has_value(); }));
    EXPECT_EQ(waiting.reply->error, QStringLiteral("The place search took too long to answer."));
}

TEST_F(OsmMapServiceTest, OnlyHttpsOrALoopbackStubCanBeAddressed)
{
    OsmMapService remote(time, time, QStringLiteral("Tessaryn"), QStringLiteral("http://192.0.2.1"));
    EXPECT_FALSE(remote.isUsable());
    std::optional<MapSearchReply> reply;
    // An unusable address still yields a request handle and an answer through the callback, so
    // callers handle it like any other failure.
    auto request = remote.search(searchFor(QStringLiteral("Main Street 1")),
                                 [&](const MapSearchReply &r) { reply = r; });
    ASSERT_TRUE(settle([&] { return reply.has_value(); }));
    EXPECT_EQ(reply->error, QStringLiteral("The map service's address is not usable."));
    EXPECT_TRUE(stub.requests().isEmpty());

    // Without a base URL the service uses the public hosts. This instance is only inspected and
    // sends nothing.
    OsmMapService publicService(time, time, QStringLiteral("Tessaryn"));
    EXPECT_TRUE(publicService.isUsable());
    EXPECT_EQ(publicService.hosts(), QStringLiteral("nominatim.openstreetmap.org, routing.openstreetmap.de"));
    // Search and routing share the stub's address here, and a shared host is listed once.
    EXPECT_EQ(service->hosts(), QStringLiteral("127.0.0.1"));
    // A point that is no place on Earth is never sent.
    MapDirectionsRequest nowhere = route();
    // Latitude ends at 90 degrees, so 91 makes routeURL() return an invalid URL.
    nowhere.destination.coordinate = {91, 0};
    EXPECT_FALSE(service->routeURL(nowhere).isValid());
}

TEST(OsmRepliesTest, PlacesAndRoutesAreReadWithoutTrustingThem)
{
    // Nominatim's refusals, and answers of the wrong shape.
    const struct
    {
        const char *body;
        QString error;
    } searches[] = {
        {R"({"error": {"code": 400, "message": "Nothing to search for."}})",
         QStringLiteral("The place search failed: Nothing to search for.")},
        {R"({"error": "Bad request"})", QStringLiteral("The place search failed: Bad request.")},
        {R"({"places": []})", QStringLiteral("The place search failed.")},
        {"", QStringLiteral("The place search's answer is not valid JSON.")},
    };
    for (const auto &c : searches) {
        // The parser returns either an error text or the list of places, so the kind is checked
        // before the value is taken.
        const auto read = OsmReplies::places(QByteArray(c.body));
        ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.body;
        EXPECT_EQ(std::get<QString>(read), c.error) << c.body;
    }
    // Only the first ten places are kept; entries of the wrong type are skipped.
    QByteArray many = "[1, null, ";
    for (int i = 0; i < 12; ++i)
        many += R"({"lat": "1.5", "lon": "-2.25e1"},)";
    many += R"({"lat": "1"}])";
    const auto read = OsmReplies::places(many);
    ASSERT_TRUE(std::holds_alternative<QList<MapItem>>(read));
    const QList<MapItem> items = std::get<QList<MapItem>>(read);
    ASSERT_EQ(items.size(), OsmReplies::MaximumPlaces);
    EXPECT_EQ(items.first().coordinate, (MapCoordinate{1.5, -22.5}));
    EXPECT_EQ(items.first().placemarkTitle, std::nullopt);

    // NoSegment, like NoRoute, means an empty list and no error. std::get throws if the result is
    // of the other kind, which also fails the test.
    EXPECT_EQ(std::get<QList<double>>(OsmReplies::travelTimes(R"({"code": "NoSegment"})")), QList<double>());
    // The result code is checked before the routes, so its absence is what gets reported even
    // though a routes array is there.
    EXPECT_EQ(std::get<QString>(OsmReplies::travelTimes(R"({"routes": []})")),
              QStringLiteral("The route service's answer has no result code."));
    EXPECT_EQ(std::get<QString>(OsmReplies::travelTimes(R"({"code": "Ok", "routes": {}})")),
              QStringLiteral("The route service's answer has no routes."));

    // Brackets inside texts do not count towards the nesting.
    EXPECT_TRUE(OsmReplies::withinDepth(R"([{"a": "[[[[[\"[[[["}])", 2));
    EXPECT_FALSE(OsmReplies::withinDepth("[[[]]]", 2));
}
