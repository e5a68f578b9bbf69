/*
 * Exercises the controller that picks the next event, finds its place, asks for a route and
 * publishes a leave time. An evaluation selects an event, then a map search and a directions
 * request run in that order; their answers arrive when settle lets queued work run, so a test that
 * reads the state earlier sees a route still being calculated. Attempts are spaced 15 minutes
 * apart, also for a new controller on the same folder, which is why loops that make several
 * controllers advance the clock by 901 seconds. The 30-second heartbeat evaluates too, so moments
 * on its grid matter.
 */
#include "Base/Json.h"
#include "Services/Travel/TravelLeaveAlert.h"
#include "Services/Travel/TravelPublication.h"
#include "Services/Travel/TravelRoute.h"
#include "TestSupport/PrivateFiles.h"
#include "TravelFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The location is a parameter because it decides whether an event can be chosen, and the title
// because it is what the published state shows.
CalendarEvent event(const QString &id, const QDateTime &start, const QString &location,
                    const QString &title = QStringLiteral("Dentist"))
{
    CalendarEvent e;
    e.id = id;
    e.title = title;
    e.start = start;
    e.end = start.addSecs(3600);
    e.location = location;
    return e;
}

class TravelControllerTest : public TravelFixture
{
protected:
    void SetUp() override
    {
        TravelFixture::SetUp();
        // 20 minutes of route plus the 10-minute buffer set by ready put the leave time 1800 s
        // before the start.
        maps.setTravelSeconds(1200);
    }
};

} // namespace

TEST_F(TravelControllerTest, StartsIdleAndOffWithoutAFile)
{
    // The fixture's folder is new, so there are no settings to load and the controller begins with
    // its defaults.
    const auto travel = make();
    EXPECT_EQ(travel->state(), TravelState());
    EXPECT_EQ(travel->status(), QStringLiteral("Time-to-leave alerts are off."));
    EXPECT_FALSE(travel->isRunning());
    travel->start();
    EXPECT_EQ(time.pendingCount(), 0) << "switched off, nothing beats";
    // This event would qualify if alerts were on. The empty search list shows that its location is
    // not sent to the map service while they are off.
    travel->replaceEvents({event(QStringLiteral("E1"), time.now().addSecs(3600), QStringLiteral("Main Street 1"))});
    EXPECT_EQ(travel->status(), QStringLiteral("Time-to-leave alerts are off."));
    EXPECT_TRUE(maps.searches().isEmpty());
}

TEST_F(TravelControllerTest, ConfigureAcceptsOnlyTheTwoModesAndTheBufferRange)
{
    const auto travel = make();
    // Mode names are matched with their case, and both ends of 0 to 120 are allowed. NaN needs a
    // row of its own because it compares false with either limit, so a plain test for "below 0 or
    // above 120" would let it through.
    const struct
    {
        QString mode;
        double buffer;
        bool accepted;
    } cases[] = {
        {QStringLiteral("driving"), 120, true},     {QStringLiteral("automobile"), 0, true},
        {QStringLiteral("walking"), 7.9, true},     {QStringLiteral("Walking"), 10, false},
        {QStringLiteral("bicycle"), 10, false},     {QStringLiteral("walking"), 120.5, false},
        {QStringLiteral("walking"), -1, false},     {QStringLiteral("walking"), qQNaN(), false},
        {QStringLiteral("walking"), qInf(), false},
    };
    for (const auto &c : cases) {
        // Every row starts from a valid state with alerts off and no error. A refused row that
        // still switched alerts on would differ from `before`, and an error from the previous row
        // cannot pass for this one's.
        travel->configure(false, QStringLiteral("automobile"), 10);
        const auto before = travel->settings();
        travel->configure(true, c.mode, c.buffer);
        if (c.accepted) {
            EXPECT_EQ(travel->lastError(), std::nullopt) << qPrintable(c.mode) << c.buffer;
            EXPECT_TRUE(travel->settings().enabled);
            // The fraction is stored as given, 7.9 for example. Cutting it to whole minutes is
            // left to the alert text.
            EXPECT_EQ(travel->settings().bufferMinutes, c.buffer);
        } else {
            EXPECT_EQ(travel->lastError(),
                      QStringLiteral("Choose Driving or Walking and a buffer from 0 to 120 minutes."))
                << qPrintable(c.mode) << c.buffer;
            EXPECT_EQ(travel->settings(), before) << "a refusal changes nothing else";
        }
    }
}

TEST_F(TravelControllerTest, WithoutAnOriginItAsksForOne)
{
    const auto travel = make();
    travel->configure(true, QStringLiteral("automobile"), 10);
    travel->start();
    // Without an origin no event is taken up, so the title stays empty although this event would
    // qualify.
    travel->replaceEvents({event(QStringLiteral("E1"), time.now().addSecs(3600), QStringLiteral("Main Street 1"))});
    EXPECT_EQ(travel->status(), QStringLiteral("Choose an origin to calculate travel time."));
    EXPECT_TRUE(travel->state().enabled);
    EXPECT_TRUE(travel->state().eventTitle.isEmpty());
    EXPECT_EQ(time.pendingCount(), 1) << "the heartbeat";
}

TEST_F(TravelControllerTest, FollowsTheNextTimedEventWithAPlace)
{
    const auto travel = ready();
    const QDateTime now = time.now();
    CalendarEvent allDay = event(QStringLiteral("A"), now.addSecs(600), QStringLiteral("Office"));
    allDay.isAllDay = true;
    CalendarEvent backwards = event(QStringLiteral("B"), now.addSecs(700), QStringLiteral("Office"));
    // An end equal to the start is already enough to rule an event out.
    backwards.end = backwards.start;
    // The rejected events at 600, 700 and 800 s come before the two good ones at 900 s, so a
    // filter that failed would show up as another title. The list is unsorted on purpose of the
    // same check: "z" stands before "m" but must lose. The first event is one second beyond the
    // 24-hour window, and one that starts exactly now counts as begun.
    travel->replaceEvents({
        event(QStringLiteral("late"), now.addSecs(86'401), QStringLiteral("Far away")),
        event(QStringLiteral("now"), now, QStringLiteral("Here")),
        allDay,
        backwards,
        event(QStringLiteral("online"), now.addSecs(800), QStringLiteral("Zoom Meeting")),
        event(QStringLiteral("z"), now.addSecs(900), QStringLiteral("Second Street 2"), QStringLiteral("Z")),
        event(QStringLiteral("m"), now.addSecs(900), QStringLiteral("First Street 1"), QStringLiteral("M")),
    });
    EXPECT_EQ(travel->state().eventTitle, QStringLiteral("M")) << "equal starts go by id";
    EXPECT_EQ(travel->state().destination, QStringLiteral("First Street 1"));
    // No settle has run, so just the search has gone out and the controller is still calculating.
    ASSERT_EQ(maps.searches().size(), 1);
    EXPECT_EQ(maps.searches().first().query, QStringLiteral("First Street 1"));
    EXPECT_EQ(maps.searches().first().center, (MapCoordinate{52.52, 13.405}));
    EXPECT_EQ(maps.searches().first().latitudinalMeters, 100'000);
    EXPECT_EQ(maps.searches().first().resultTypes, 3);
    EXPECT_TRUE(travel->isCalculating());
    EXPECT_EQ(travel->status(), QStringLiteral("Finding the event location in Simulated Maps…"));

    // Exactly 24 hours ahead qualifies; nothing else does.
    const auto other = make();
    other->configure(true, QStringLiteral("automobile"), 10);
    other->setOrigin(52.52, 13.405);
    other->start();
    other->replaceEvents({event(QStringLiteral("edge"), now.addSecs(86'400), QStringLiteral("Edge Road"))});
    // The selection publishes the title before a route is known, so it can be read at once.
    EXPECT_EQ(other->state().eventTitle, QStringLiteral("Dentist"));
    // With the event at the edge gone, just rejected ones remain, and the status has to say so
    // instead of keeping the old choice.
    other->replaceEvents({allDay, backwards, event(QStringLiteral("now"), now, QStringLiteral("Here"))});
    EXPECT_EQ(other->status(), QStringLiteral("No upcoming event with a physical location in the next 24 hours."));
}

TEST_F(TravelControllerTest, ARouteGivesTheLeaveTimeAndIsReusedForFifteenMinutes)
{
    const auto travel = ready();
    const QDateTime start = time.now().addSecs(3600);
    travel->replaceEvents({event(QStringLiteral("E1"), start, QStringLiteral("Main Street 1"))});
    settle();
    // The route is asked for by arrival at the event's start. The buffer is not part of the
    // request and comes off afterwards, giving now + 3600 - 1200 - 600 = now + 1800 s.
    ASSERT_EQ(maps.directionsRequests().size(), 1);
    const MapDirectionsRequest &asked = maps.directionsRequests().first();
    EXPECT_EQ(asked.arrivalDate, start);
    EXPECT_EQ(asked.transportType, MapTransportType::automobile);
    EXPECT_FALSE(asked.requestsAlternateRoutes);
    EXPECT_EQ(asked.source, (MapCoordinate{52.52, 13.405}));

    const TravelState &state = travel->state();
    EXPECT_TRUE(state.available);
    EXPECT_EQ(state.travelSeconds, 1200);
    EXPECT_EQ(state.leaveAt, start.addSecs(-1200 - 600)) << "start minus route minus buffer";
    EXPECT_EQ(state.source, QStringLiteral("Simulated Maps"));
    EXPECT_EQ(state.destination, QStringLiteral("Main Street 1"));
    EXPECT_EQ(state.updatedAt, time.now());
    EXPECT_EQ(travel->status(), QStringLiteral("Route ready. The origin is a saved, fixed location."));
    EXPECT_FALSE(travel->isCalculating());
    EXPECT_TRUE(travel->leaveAlert().scheduledDeadline().has_value());

    // 899 seconds later the route is reused; at 900 it is searched again.
    time.advance(899s);
    // Heartbeats ran during the 899 s as well, and the count shows that none of them searched.
    travel->evaluate();
    EXPECT_EQ(maps.searches().size(), 1);
    EXPECT_TRUE(travel->state().available);
    // The 30th heartbeat also falls on 900 s, so this moment can be evaluated twice, yet it must
    // give a single new search.
    time.advance(1s);
    travel->evaluate();
    EXPECT_EQ(maps.searches().size(), 2);
}

TEST_F(TravelControllerTest, SmallestUsableTravelTimeWins)
{
    EXPECT_EQ(SimulatedMapService::travelSeconds({52.52, 13.405}, {52.52, 13.405}, MapTransportType::walking), 60)
        << "never under a minute";
    // 0.01 degrees of latitude is about 1.1 km. A distance short enough to reach the one-minute
    // floor would spoil the ratio between the two modes.
    const double driving = SimulatedMapService::travelSeconds({52.52, 13.405}, {52.53, 13.405},
                                                              MapTransportType::automobile);
    const double walking = SimulatedMapService::travelSeconds({52.52, 13.405}, {52.53, 13.405},
                                                              MapTransportType::walking);
    EXPECT_NEAR(walking / driving, 6, 0.05);

    // The second number of a pair is the expected time, with -1 standing for a time that is
    // refused. A week, 604'800 s, is still accepted; half a second more, zero, negative, infinite
    // and NaN times are all reported as no route.
    for (const auto &[times, expected] : std::initializer_list<std::pair<double, double>>{
             {604'800, 604'800}, {604'800.5, -1}, {0, -1}, {-5, -1}, {qInf(), -1}, {qQNaN(), -1}}) {
        maps.setTravelSeconds(times);
        time.advance(901s);
        const auto travel = ready();
        travel->replaceEvents({event(QStringLiteral("E1"), time.now().addSecs(3600), QStringLiteral("Main Street 1"))});
        settle();
        if (expected > 0) {
            // A week of travel puts the leave time long before now, but the route still counts as
            // available.
            EXPECT_EQ(travel->state().travelSeconds, expected);
            EXPECT_TRUE(travel->state().available);
        } else {
            EXPECT_EQ(travel->lastError(),
                      TravelController::routeFailureText(TravelController::RouteFailure::noRoute,
                                                         SimulatedMapService::sourceName()))
                << times;
        }
    }
}

TEST_F(TravelControllerTest, RouteFailuresExplainAndWaitFifteenMinutes)
{
    // A row sets how each of the two steps answers and which error must follow. An empty search
    // and a missing route have texts of their own, while an outright failure or a stall reads the
    // same whichever step it hits.
    const struct
    {
        SimulatedMapService::SearchAnswer search;
        SimulatedMapService::DirectionsAnswer directions;
        QString error;
    } cases[] = {
        {SimulatedMapService::SearchAnswer::empty, SimulatedMapService::DirectionsAnswer::answer,
         TravelController::routeFailureText(TravelController::RouteFailure::noDestination,
                                            SimulatedMapService::sourceName())},
        {SimulatedMapService::SearchAnswer::fail, SimulatedMapService::DirectionsAnswer::answer,
         TravelController::routeServiceFailureText(SimulatedMapService::sourceName())},
        {SimulatedMapService::SearchAnswer::answer, SimulatedMapService::DirectionsAnswer::noRoute,
         TravelController::routeFailureText(TravelController::RouteFailure::noRoute,
                                            SimulatedMapService::sourceName())},
        {SimulatedMapService::SearchAnswer::answer, SimulatedMapService::DirectionsAnswer::fail,
         TravelController::routeServiceFailureText(SimulatedMapService::sourceName())},
        {SimulatedMapService::SearchAnswer::stall, SimulatedMapService::DirectionsAnswer::answer,
         TravelRoute::timeoutText(SimulatedMapService::sourceName())},
        {SimulatedMapService::SearchAnswer::answer, SimulatedMapService::DirectionsAnswer::stall,
         TravelRoute::timeoutText(SimulatedMapService::sourceName())},
    };
    for (const auto &c : cases) {
        time.advance(901s);
        maps.setSearchAnswer(c.search);
        maps.setDirectionsAnswer(c.directions);
        const auto travel = ready();
        // Off the heartbeat's grid: the time-out (30 s after the search) falls between two beats.
        time.advance(10s);
        travel->replaceEvents({event(QStringLiteral("E1"), time.now().addSecs(7200), QStringLiteral("Main Street 1"))});
        settle();
        // Just the two stalled rows are still calculating here, as one 30-second limit counted
        // from the search covers both steps. It runs out 40 s after ready, between the beats at 30
        // and 60 s, so no beat replaces the status before it is read.
        if (travel->isCalculating())
            time.advance(30s); // a stalled step ends with the time-out
        EXPECT_EQ(travel->lastError(), c.error);
        EXPECT_EQ(travel->status(), QStringLiteral("Route unavailable. Another attempt is allowed after 15 minutes."));
        EXPECT_FALSE(travel->isCalculating());
        EXPECT_FALSE(travel->state().available);
        EXPECT_EQ(travel->state().leaveAt, std::nullopt);

        // The next heartbeat waits for the stamp of the last attempt.
        const int searches = int(maps.searches().size());
        // Counted from ready, rows that failed at once go from 10 to 40 s and meet the beat at 30
        // s; stalled rows go from 40 to 70 s and meet the one at 60 s. Either way one beat
        // evaluates while the 15 minutes are still running.
        time.advance(30s);
        EXPECT_TRUE(travel->status().startsWith(QStringLiteral("Waiting for the next route check at ")))
            << qPrintable(travel->status());
        EXPECT_EQ(maps.searches().size(), searches);
    }
}

TEST_F(TravelControllerTest, StaleAnswersChangeNothing)
{
    const auto travel = ready();
    travel->replaceEvents({event(QStringLiteral("E1"), time.now().addSecs(3600), QStringLiteral("Main Street 1"))});
    ASSERT_TRUE(travel->isCalculating());
    // The origin changes while the search is out: the old work is cancelled and its answer dropped.
    travel->setOrigin(48.137, 11.575);
    EXPECT_GE(maps.cancellations(), 1);
    settle();
    // Had the first search's answer been used, a directions request would have followed from it.
    // The cancelled attempt still counts for the spacing, so the new origin has to wait as well.
    EXPECT_EQ(maps.directionsRequests().size(), 0) << "a new search waits for the 15-minute stamp";
    EXPECT_FALSE(travel->state().available);

    // Changing the mode changes the key: selection reset, old route dropped.
    time.advance(901s);
    travel->evaluate();
    settle();
    ASSERT_TRUE(travel->state().available);
    travel->configure(true, QStringLiteral("walking"), 10);
    EXPECT_FALSE(travel->state().available);
    // The same event is still selected, so its place stays published while the route made for
    // driving is gone.
    EXPECT_EQ(travel->state().destination, QStringLiteral("Main Street 1"));
}

TEST_F(TravelControllerTest, WaitingStatusNamesTheNextCheckAndStopPauses)
{
    const auto travel = ready();
    // An attempt 100 s ago and no route: the status names now + 800 s; no search starts.
    maps.setSearchAnswer(SimulatedMapService::SearchAnswer::empty);
    travel->replaceEvents({event(QStringLiteral("E1"), time.now().addSecs(3600), QStringLiteral("Main Street 1"))});
    settle();
    time.advance(100s);
    travel->evaluate();
    EXPECT_TRUE(travel->status().startsWith(QStringLiteral("Waiting for the next route check at ")));
    EXPECT_TRUE(travel->status().endsWith(u'.'));
    EXPECT_EQ(maps.searches().size(), 1);

    travel->stop();
    EXPECT_EQ(travel->status(), QStringLiteral("Time-to-leave alerts are paused."));
    // Stopping differs from switching off: the setting stays on, while the route, the timers and
    // the event list are let go.
    EXPECT_TRUE(travel->state().enabled);
    EXPECT_FALSE(travel->state().available);
    EXPECT_EQ(time.pendingCount(), 0) << "no heartbeat, no deadline";
    EXPECT_TRUE(travel->events().isEmpty());
}

TEST_F(TravelControllerTest, PrivateDetailsAreMaskedInWhatIsPublished)
{
    const auto travel = make();
    int published = 0;
    // The controller is never started, so no heartbeat publishes and the count below comes from
    // the four calls alone: two of setRawState and two of setHidePrivateDetails.
    QObject::connect(travel.get(), &TravelController::stateChanged, travel.get(), [&] { ++published; });
    TravelState raw;
    raw.eventTitle = QStringLiteral("Dentist");
    raw.destination = QStringLiteral("Main Street 1");
    travel->publication().setRawState(raw);
    travel->setHidePrivateDetails(true);
    EXPECT_EQ(travel->state().eventTitle, QStringLiteral("Upcoming event"));
    EXPECT_EQ(travel->state().destination, QStringLiteral("Private location"));
    // The raw state keeps the real texts and masking applies to what is published from it. That is
    // why switching it off below brings the place back without a new evaluation.
    EXPECT_EQ(travel->publication().rawState().eventTitle, QStringLiteral("Dentist"));
    // An empty title stands for no selected event, and a mask put over it would announce one.
    raw.eventTitle.clear();
    travel->publication().setRawState(raw);
    EXPECT_EQ(travel->state().eventTitle, QString()) << "an empty title stays empty";
    travel->setHidePrivateDetails(false);
    EXPECT_EQ(travel->state().destination, QStringLiteral("Main Street 1"));
    EXPECT_EQ(published, 4) << "every call publishes";
}

TEST_F(TravelControllerTest, AStoppedOrReplacedHeartbeatNeverEvaluates)
{
    const auto travel = ready();
    int published = 0;
    QObject::connect(travel.get(), &TravelController::stateChanged, travel.get(), [&] { ++published; });
    // No events were handed in, so this also shows that a beat publishes with nothing to follow.
    time.advance(30s);
    const int afterBeat = published;
    EXPECT_GT(afterBeat, 0) << "each beat evaluates";
    travel->configure(false, QStringLiteral("automobile"), 10);
    // Switching off publishes too, so the count is taken again after it. The 90 s that follow
    // would hold three beats.
    const int afterOff = published;
    time.advance(90s);
    EXPECT_EQ(published, afterOff);
    EXPECT_EQ(travel->status(), QStringLiteral("Time-to-leave alerts are off."));
}

// The separator byte between the texts is hashed with them, so the list a, b gives another digest
// than the single text ab.
TEST_F(TravelControllerTest, DigestIsTheHexSha256OfTheJoinedTexts)
{
    // printf 'a\x1fb' | sha256sum
    EXPECT_EQ(TravelController::digest({QStringLiteral("a"), QStringLiteral("b")}),
              QStringLiteral("f04cdced9736a69da6103f08a4daaf8c485dd481217d218a1b4993c8c3968e13"));
    // An empty list is allowed: SHA-256 of no bytes still gives 32 bytes, written as 64 hex
    // digits.
    EXPECT_EQ(TravelController::digest({}).size(), 64);
}
