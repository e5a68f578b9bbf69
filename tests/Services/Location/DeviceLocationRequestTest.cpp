/*
 * Drives one DeviceLocationRequest through permission, positions, failure, time-out, cancelling
 * and destruction, with a fake location service and a virtual clock in place of the real ones. A
 * test sets the permission status, starts the request, then plays the service by calling the
 * callbacks held by the current manager. Those answers are queued, so they reach the handlers only
 * once the main thread's events are processed. The handlers write into two lists, one for
 * positions and one for endings, and the fake's counters show what the request asked for and
 * released.
 */
#include "Services/Location/DeviceLocationRequest.h"

#include "TestSupport/FakeLocationService.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

// One request over a hand-answered service; every handler writes down what reached it.
class DeviceLocationRequestTest : public ::testing::Test
{
protected:
    // Reads the status set in the fake, so a test sets location.status first. A refusal is
    // reported before this returns, without any events being processed.
    void start()
    {
        DeviceLocationRequest::Handlers handlers;
        // Positions are kept apart from the endings because a delivered position does not end the
        // request. The thread check runs on each delivery, including those that a test sends from
        // another thread.
        handlers.delivered = [this](const QList<LocationFix> &fixes) {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            delivered.append(fixes);
        };
        handlers.denied = [this] { endings.append(QStringLiteral("denied")); };
        handlers.failed = [this](const LocationFailure &failure) {
            endings.append(QStringLiteral("failed: ") + failure.description);
        };
        handlers.timedOut = [this] { endings.append(QStringLiteral("timed out")); };
        handlers.unavailable = [this] { endings.append(QStringLiteral("unavailable")); };
        // The 100 is the accuracy that the fake records, and the 30 seconds run on the virtual
        // clock, so no test really waits.
        request.start(location, 100, 30s, std::move(handlers));
    }

    // Lets queued answers arrive on the main thread.
    static void deliver() { QCoreApplication::processEvents(); }

    LocationFix fix() const { return {52.52, 13.405, 50, time.now()}; }

    // The order matters: request is built from time, and members are destroyed in reverse, so the
    // clock and the service both outlive the request that uses them.
    VirtualTime time;
    FakeLocationService location;
    DeviceLocationRequest request{time};
    QList<LocationFix> delivered;
    QStringList endings;
};

} // namespace

TEST_F(DeviceLocationRequestTest, APromptThenOneFixArrivesOnTheMainThread)
{
    location.status = LocationAuthorizationStatus::notDetermined;
    start();
    EXPECT_TRUE(request.isActive());
    EXPECT_EQ(location.prompts, 1);
    EXPECT_EQ(location.fixRequests, 0) << "nothing is asked before the user decides";
    EXPECT_EQ(location.accuracy, 100);

    location.status = LocationAuthorizationStatus::authorizedWhenInUse;
    // A copy, so that the other thread can call the callbacks without touching the fixture.
    const LocationManager::Callbacks callbacks = location.current->callbacks;
    // The permission is reported twice, from another thread: still one position is asked for.
    std::thread([callbacks] {
        callbacks.authorizationChanged();
        callbacks.authorizationChanged();
    }).join();
    // The thread has been joined, so both reports were made before this check. A count of zero
    // therefore shows that they are queued, not that they are slow.
    EXPECT_EQ(location.fixRequests, 0) << "answers wait for the main thread";
    deliver();
    EXPECT_EQ(location.fixRequests, 1);

    const LocationFix position = fix();
    std::thread([callbacks, position] { callbacks.locationsDelivered({position}); }).join();
    deliver();
    ASSERT_EQ(delivered.size(), 1);
    EXPECT_EQ(delivered.first(), position);
    EXPECT_TRUE(request.isActive()) << "the owner decides what a position is worth";
    EXPECT_TRUE(endings.isEmpty());

    request.cancel();
    EXPECT_FALSE(request.isActive());
    EXPECT_EQ(location.stops, 1);
    EXPECT_EQ(location.current, nullptr) << "the manager is released";
    EXPECT_EQ(time.pendingCount(), 0) << "the time-out goes with it";
}

TEST_F(DeviceLocationRequestTest, EachEndingReleasesTheManagerAndIsReportedOnce)
{
    // An empty answer marks a status that ends the request inside start(). The other answers look
    // up location.current when they run, not when the table is built, because the manager does not
    // exist until start() has made it. The value 42 stands for a status outside the known ones and
    // has to end the request too, instead of leaving it waiting.
    const struct
    {
        LocationAuthorizationStatus status;
        std::function<void()> answer;
        QString ending;
    } cases[] = {
        {LocationAuthorizationStatus::denied, {}, QStringLiteral("denied")},
        {LocationAuthorizationStatus::restricted, {}, QStringLiteral("denied")},
        {LocationAuthorizationStatus::authorizedAlways,
         [this] {
             location.current->callbacks.failed({QStringLiteral("The location service is off."), false});
             deliver();
         },
         QStringLiteral("failed: The location service is off.")},
        {LocationAuthorizationStatus::authorizedWhenInUse, [this] { time.advance(30s); }, QStringLiteral("timed out")},
        // Time spent in the prompt counts.
        {LocationAuthorizationStatus::notDetermined, [this] { time.advance(30s); }, QStringLiteral("timed out")},
        {LocationAuthorizationStatus(42), {}, QStringLiteral("unavailable")},
    };
    for (const auto &c : cases) {
        endings.clear();
        location.status = c.status;
        // The same request and fake serve every row, so the stops are compared with the count
        // before the start, and the endings are cleared above.
        const int stops = location.stops;
        start();
        if (c.answer) {
            // Not a moment early.
            time.advance(29'999ms);
            // The limit is 30 s: at 29.999 s the request must still be waiting, and the time-out
            // rows then move the clock past it.
            EXPECT_TRUE(request.isActive()) << qPrintable(c.ending);
            c.answer();
        }
        EXPECT_EQ(endings, QStringList{c.ending});
        EXPECT_FALSE(request.isActive()) << qPrintable(c.ending);
        EXPECT_EQ(location.current, nullptr) << qPrintable(c.ending);
        EXPECT_EQ(location.stops, stops + 1) << qPrintable(c.ending);

        // Nothing comes after the ending.
        time.advance(60s);
        // The clock has gone 60 s further, twice the limit, so a time-out left behind would have
        // added a second ending by now.
        deliver();
        EXPECT_EQ(endings.size(), 1) << qPrintable(c.ending);
    }
    EXPECT_TRUE(delivered.isEmpty());
}

TEST_F(DeviceLocationRequestTest, AnswersOfAnEndedOrReplacedRequestAreDropped)
{
    start();
    // Kept as a copy because cancel() releases the manager, after which location.current is null
    // and late answers could not be sent through it.
    const LocationManager::Callbacks first = location.current->callbacks;
    // Queued before the request ends, handled after.
    first.locationsDelivered({fix()});
    request.cancel();
    deliver();
    // Answered after it ended.
    first.failed({QStringLiteral("late"), false});
    first.authorizationChanged();
    deliver();
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(endings.isEmpty());
    // The one position was asked for by start(). The late authorizationChanged() must not ask for
    // another on behalf of a cancelled request.
    EXPECT_EQ(location.fixRequests, 1);

    // A new request: the first one's answers still find nobody, the new one's arrive.
    start();
    // Both sets of callbacks belong to the same request object, so being active is not enough for
    // an answer to count: it must also come from the present start.
    const LocationManager::Callbacks second = location.current->callbacks;
    first.locationsDelivered({fix()});
    first.failed({QStringLiteral("late"), false});
    deliver();
    EXPECT_TRUE(delivered.isEmpty());
    EXPECT_TRUE(endings.isEmpty());
    EXPECT_TRUE(request.isActive());
    second.locationsDelivered({fix()});
    deliver();
    EXPECT_EQ(delivered.size(), 1);

    // Starting again replaces the one in flight, whose time-out no longer counts.
    time.advance(20s);
    start();
    EXPECT_EQ(location.managersMade, 3);
    time.advance(20s);
    EXPECT_TRUE(endings.isEmpty()) << "forty seconds after the first start, twenty after the second";
    // The third start is now 20 + 10 = 30 s old. Only one ending is listed, so replacing a request
    // reports nothing for the one it replaced.
    time.advance(10s);
    EXPECT_EQ(endings, QStringList{QStringLiteral("timed out")});
}

TEST_F(DeviceLocationRequestTest, AnAnswerQueuedBeforeTheRequestIsDestroyedIsDropped)
{
    // Held by pointer so that the test can destroy it while an answer is still in the event queue.
    // The fixture's own request lives until the test is over.
    auto owned = std::make_unique<DeviceLocationRequest>(time);
    int handled = 0;
    DeviceLocationRequest::Handlers handlers;
    handlers.delivered = [&handled](const QList<LocationFix> &) { ++handled; };
    owned->start(location, 100, 30s, std::move(handlers));
    const LocationManager::Callbacks callbacks = location.current->callbacks;
    callbacks.locationsDelivered({fix()});
    owned.reset();
    EXPECT_EQ(location.stops, 1) << "the manager is stopped on the way out";
    deliver();
    // The copied callbacks outlive the request, so calling them afterwards must neither reach the
    // destroyed object nor run its handler.
    callbacks.locationsDelivered({fix()});
    deliver();
    EXPECT_EQ(handled, 0);
}
