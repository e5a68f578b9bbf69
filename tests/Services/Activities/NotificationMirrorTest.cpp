#include "Services/Activities/NotificationMirror.h"

#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString Off = QStringLiteral("Notification mirroring is off.");
const QString AccessRequired = QStringLiteral("Accessibility access is required. Use the access button to request it.");

} // namespace

TEST(NotificationMirrorTest, CollectsNothingUntilItsOwnerAllowsIt)
{
    VirtualTime time;
    NotificationMirror mirror(time);
    EXPECT_EQ(mirror.status(), Off);
    int stops = 0;
    mirror.onCollectionStopped = [&] { ++stops; };

    // Without an answer from the owner the mirror switches itself off again at once.
    mirror.start(true);
    EXPECT_FALSE(mirror.isEnabled());
    EXPECT_EQ(mirror.status(), Off);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST(NotificationMirrorTest, HeartbeatReconcilesEveryThreeSecondsUntilCollectingIsRefused)
{
    VirtualTime time;
    NotificationMirror mirror(time);
    bool allowed = true;
    int asked = 0;
    int stops = 0;
    mirror.canCollect = [&] {
        ++asked;
        return allowed;
    };
    mirror.onCollectionStopped = [&] { ++stops; };

    mirror.start(true);
    EXPECT_TRUE(mirror.isEnabled());
    EXPECT_EQ(mirror.status(), AccessRequired) << "no Accessibility trust on this host";
    EXPECT_EQ(asked, 1);
    mirror.start(true); // already on: one more reconcile, no second heartbeat
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(time.pendingCount(), 1);

    time.advance(3s);
    EXPECT_EQ(asked, 3);
    allowed = false;
    time.advance(3s);
    EXPECT_EQ(asked, 4);
    EXPECT_FALSE(mirror.isEnabled());
    EXPECT_EQ(mirror.status(), Off);
    EXPECT_EQ(time.pendingCount(), 0);
    const int stopsAtRefusal = stops;
    time.advance(10s);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(stops, stopsAtRefusal);
}

TEST(NotificationMirrorTest, StartingWithFalseStopsAndReportsTheCollectionStopped)
{
    VirtualTime time;
    NotificationMirror mirror(time);
    mirror.canCollect = [] { return true; };
    int stops = 0;
    mirror.onCollectionStopped = [&] { ++stops; };
    mirror.start(true);
    stops = 0;
    mirror.start(false);
    EXPECT_FALSE(mirror.isEnabled());
    EXPECT_EQ(mirror.status(), Off);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(time.pendingCount(), 0);
    mirror.stop();
    EXPECT_EQ(stops, 2) << "also when there was nothing to clear";
}
