/*
 * Checks when MediaReadTriggers asks for a new read: on system announcements, on a repeating poll
 * and after a one-time delay. The fixture's hooks append to one list, so a test sees both how
 * often and in which order they ran. Timers run on virtual time, and tests change the shared
 * generation to show that polls and delayed refreshes depend on it.
 */
#include "Services/Media/MediaReadTriggers.h"

#include "Platform/Applications.h"
#include "Platform/NowPlayingFramework.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Workspace.h"
#include "Services/Media/MediaGeneration.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class MediaReadTriggersTest : public ::testing::Test
{
protected:
    // The poll arms nothing while running is false, so the tests start with it set.
    MediaReadTriggersTest() { generation.running = true; }

    // Every hook call in order: "refresh", "announced", "wake".
    QStringList calls;
    VirtualTime time;
    // Declaration order matters: the host is built from the time, and the triggers from both and
    // the generation.
    SimulatedHost host{time};
    MediaGeneration generation;
    MediaReadTriggers triggers{time, time, host.platform(), generation,
                               MediaReadTriggers::Hooks{[this] { calls.append(QStringLiteral("refresh")); },
                                                        [this] { calls.append(QStringLiteral("announced")); },
                                                        [this] { calls.append(QStringLiteral("wake")); }}};
};

} // namespace

TEST_F(MediaReadTriggersTest, AnnouncementsAreObservedUntilStopped)
{
    const Platform platform = host.platform();
    const auto announceAll = [&] {
        Q_EMIT platform.nowPlaying->notificationPosted(QStringLiteral("Changed"));
        Q_EMIT platform.nowPlaying->notificationPosted(QStringLiteral("Other"));
        Q_EMIT platform.applications->applicationLaunched();
        Q_EMIT platform.applications->applicationTerminated();
        Q_EMIT platform.workspace->didWake();
    };

    triggers.observe(QStringList{QStringLiteral("Changed")});
    announceAll();
    // "Changed", launch, termination and wake make 4; "Other" was not in the list.
    EXPECT_EQ(calls.size(), 4) << "only the framework's notifications of the names given count";
    // Waking of the system arrives as "announced" too; the "wake" hook belongs to delayed
    // refreshes.
    EXPECT_EQ(calls.count(QStringLiteral("announced")), 4);

    triggers.stopObserving();
    calls.clear();
    announceAll();
    EXPECT_TRUE(calls.isEmpty());

    // Without names the framework is not listened to at all.
    triggers.observe(std::nullopt);
    announceAll();
    EXPECT_EQ(calls.size(), 3);
}

TEST_F(MediaReadTriggersTest, ThePollFollowsTheStateWhileReadingRuns)
{
    triggers.poll(true);
    time.advance(3s);
    // A timer restarted here would be only 1 s old at the check, while the kept one is 4 s old.
    triggers.poll(true);
    time.advance(1s);
    EXPECT_EQ(calls, QStringList{QStringLiteral("refresh")}) << "the same cadence keeps its timer";

    calls.clear();
    // The other state has a slower cadence, counted from this call: nothing after 14 s, one
    // refresh at 15 s.
    triggers.poll(false);
    time.advance(14s);
    EXPECT_TRUE(calls.isEmpty());
    time.advance(1s);
    EXPECT_EQ(calls.size(), 1);

    calls.clear();
    triggers.stopPolling();
    time.advance(60s);
    EXPECT_TRUE(calls.isEmpty());

    generation.running = false;
    triggers.poll(true);
    time.advance(60s);
    EXPECT_TRUE(calls.isEmpty()) << "no poll once reading stopped";
}

TEST_F(MediaReadTriggersTest, OneDelayedRefreshAtATimeNeverPutOff)
{
    triggers.scheduleRefresh(0.35, false);
    triggers.scheduleRefresh(0.05, false);
    time.advance(50ms);
    EXPECT_EQ(calls, QStringList{QStringLiteral("refresh")});
    // Runs past the 0.35 s of the first request, which would show up as a second refresh.
    time.advance(1s);
    EXPECT_EQ(calls.size(), 1) << "the sooner request replaced the later one";

    // A wake asked for with a later request still goes with the sooner one.
    calls.clear();
    triggers.scheduleRefresh(0.05, false);
    triggers.scheduleRefresh(14, true);
    EXPECT_TRUE(triggers.adapterRefreshRequested());
    time.advance(50ms);
    // The wake has to come before the refresh it was asked for.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("wake"), QStringLiteral("refresh")}));
    EXPECT_FALSE(triggers.adapterRefreshRequested());
    // Passes the 14 s of the dropped request.
    time.advance(15s);
    EXPECT_EQ(calls.size(), 2);

    // A new generation drops what the old one asked for; abandoning forgets the wake too.
    calls.clear();
    triggers.scheduleRefresh(0.05, false);
    // The delayed refresh belongs to the id it was scheduled under, so it comes due and does
    // nothing.
    generation.id = QUuid::createUuid();
    time.advance(1s);
    EXPECT_TRUE(calls.isEmpty());
    triggers.scheduleRefresh(0.05, true);
    triggers.abandonDelayedRefresh();
    EXPECT_FALSE(triggers.adapterRefreshRequested());
    time.advance(1s);
    EXPECT_TRUE(calls.isEmpty());
}
