#include "Services/Travel/TravelController.h"

#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

class TravelControllerTestAccess
{
public:
    static void switchOn(TravelController &travel) { travel.m_settings.enabled = true; }
    static void setRaw(TravelController &travel, const QString &title, const QString &destination)
    {
        travel.m_rawState.eventTitle = title;
        travel.m_rawState.destination = destination;
    }
};

namespace {

MivoEvent eventAt(const QDateTime &start)
{
    MivoEvent event;
    event.id = QStringLiteral("E1");
    event.title = QStringLiteral("Dentist");
    event.start = start;
    event.end = start.addSecs(3600);
    event.location = QStringLiteral("Main Street 1");
    return event;
}

} // namespace

TEST(TravelControllerTest, StartsIdleAndOff)
{
    VirtualTime time;
    TravelController travel(time, time, QStringLiteral("/data"));
    TravelState idle;
    EXPECT_EQ(travel.state(), idle);
    EXPECT_EQ(travel.status(), QStringLiteral("Time-to-leave alerts are off."));
    EXPECT_FALSE(travel.isRunning());
    EXPECT_TRUE(travel.events().isEmpty());
    EXPECT_FALSE(travel.hidePrivateDetails());
}

TEST(TravelControllerTest, SwitchedOffItRunsWithoutHeartbeatAndKeepsSayingOff)
{
    VirtualTime time;
    TravelController travel(time, time, QStringLiteral("/data"));
    travel.start();
    EXPECT_TRUE(travel.isRunning());
    EXPECT_EQ(time.pendingCount(), 0);
    travel.replaceEvents({eventAt(time.now().addSecs(7200))});
    EXPECT_EQ(travel.events().size(), 1);
    EXPECT_EQ(travel.status(), QStringLiteral("Time-to-leave alerts are off."));
    travel.stop();
    EXPECT_TRUE(travel.events().isEmpty());
    EXPECT_EQ(travel.status(), QStringLiteral("Time-to-leave alerts are off."));
}

TEST(TravelControllerTest, SwitchedOnItBeatsEveryThirtySecondsAndPausesOnStop)
{
    VirtualTime time;
    TravelController travel(time, time, QStringLiteral("/data"));
    TravelControllerTestAccess::switchOn(travel);
    int published = 0;
    QObject::connect(&travel, &TravelController::stateChanged, &travel, [&] { ++published; });

    travel.start();
    travel.start();
    EXPECT_EQ(time.pendingCount(), 1) << "one heartbeat";
    EXPECT_EQ(travel.status(), QStringLiteral("Choose an origin to calculate travel time."));
    EXPECT_TRUE(travel.state().enabled);
    const int afterStart = published;
    time.advance(30s);
    EXPECT_EQ(published, afterStart + 1) << "each beat evaluates";

    travel.stop();
    EXPECT_FALSE(travel.isRunning());
    EXPECT_EQ(time.pendingCount(), 0);
    EXPECT_EQ(travel.status(), QStringLiteral("Time-to-leave alerts are paused."));
    EXPECT_TRUE(travel.state().enabled);
    EXPECT_FALSE(travel.state().available);
    time.advance(60s);
    EXPECT_EQ(travel.status(), QStringLiteral("Time-to-leave alerts are paused."))
        << "a stopped controller never beats";
}

TEST(TravelControllerTest, PrivateDetailsAreMaskedInWhatIsPublished)
{
    VirtualTime time;
    TravelController travel(time, time, QStringLiteral("/data"));
    int published = 0;
    QObject::connect(&travel, &TravelController::stateChanged, &travel, [&] { ++published; });

    TravelControllerTestAccess::setRaw(travel, QStringLiteral("Dentist"), QStringLiteral("Main Street 1"));
    travel.setHidePrivateDetails(true);
    EXPECT_EQ(travel.state().eventTitle, QStringLiteral("Upcoming event"));
    EXPECT_EQ(travel.state().destination, QStringLiteral("Private location"));

    TravelControllerTestAccess::setRaw(travel, QString(), QStringLiteral("Main Street 1"));
    travel.setHidePrivateDetails(true);
    EXPECT_EQ(travel.state().eventTitle, QString()) << "an empty title stays empty";

    TravelControllerTestAccess::setRaw(travel, QStringLiteral("Dentist"), QStringLiteral("Main Street 1"));
    travel.setHidePrivateDetails(false);
    EXPECT_EQ(travel.state().eventTitle, QStringLiteral("Dentist"));
    EXPECT_EQ(travel.state().destination, QStringLiteral("Main Street 1"));
    EXPECT_EQ(published, 3) << "every call publishes";
}

TEST(TravelControllerTest, DataDirectoryIsKeptWithDotComponentsResolved)
{
    VirtualTime time;
    TravelController travel(time, time, QStringLiteral("/data/a/../b/./"));
    EXPECT_EQ(travel.dataDirectory(), QStringLiteral("/data/b"));
}
