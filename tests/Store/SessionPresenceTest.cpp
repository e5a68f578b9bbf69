#include "Store/SessionPresence.h"

#include "Models/SystemState.h"
#include "Services/System/SystemController.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QByteArrayView>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

// What a receiver of a notice reads from the gate at that moment.
struct Seen
{
    const char *notice;
    bool sessionActive;
    bool screensAsleep;
    bool operator==(const Seen &other) const
    {
        return QByteArrayView(notice) == QByteArrayView(other.notice) && sessionActive == other.sessionActive
            && screensAsleep == other.screensAsleep;
    }
};

void PrintTo(const Seen &s, std::ostream *os)
{
    *os << s.notice << (s.sessionActive ? " active" : " away") << (s.screensAsleep ? " asleep" : " awake");
}

class SessionPresenceTest : public ::testing::Test
{
protected:
    void record()
    {
        const auto note = [this](const char *notice) {
            return [this, notice] { seen.push_back({notice, presence.sessionActive(), presence.screensAsleep()}); };
        };
        QObject::connect(&presence, &SessionPresence::sessionResigned, note("resigned"));
        QObject::connect(&presence, &SessionPresence::sessionBecameActive, note("becameActive"));
        QObject::connect(&presence, &SessionPresence::screensSlept, note("slept"));
        QObject::connect(&presence, &SessionPresence::screensWoke, note("woke"));
    }

    VirtualTime time;
    FakePlatform host;
    SystemController system{time, time, host.platform()};
    SessionPresence presence{host.platform(), system};
    std::vector<Seen> seen;
};

} // namespace

TEST_F(SessionPresenceTest, EachNoticeIsPassedOnOnceTheGateFollowsIt)
{
    ASSERT_TRUE(presence.sessionActive());
    record();

    host.session.session = SessionInfo{false, true, false};
    Q_EMIT host.workspace.sessionDidResignActive();
    // Coming back, the session is read again: a session that is still away stays away.
    Q_EMIT host.workspace.sessionDidBecomeActive();
    host.session.session = SessionInfo{true, true, false};
    Q_EMIT host.workspace.sessionDidBecomeActive();
    // The displays or the whole machine: either sleep counts, either wake ends it.
    Q_EMIT host.workspace.screensDidSleep();
    Q_EMIT host.workspace.didWake();
    Q_EMIT host.workspace.willSleep();
    Q_EMIT host.workspace.screensDidWake();

    const std::vector<Seen> expected{
        {"resigned", false, false}, {"becameActive", false, false}, {"becameActive", true, false},
        {"slept", true, true},      {"woke", true, false},          {"slept", true, true},
        {"woke", true, false},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(SessionPresenceTest, TheLastWordServesTheStoreAndThePanelsAlsoReadTheSessionNow)
{
    // The session leaves without a notice: the last word still counts it as active, the
    // panels' gate, which reads the session again, does not.
    host.session.session = SessionInfo{false, true, false};
    EXPECT_TRUE(presence.sessionActive());
    EXPECT_TRUE(presence.isActiveAndUnlocked());
    EXPECT_FALSE(presence.currentSessionIsActive());
    EXPECT_FALSE(presence.isPresent());
    presence.refresh();
    EXPECT_FALSE(presence.sessionActive());
    EXPECT_FALSE(presence.isActiveAndUnlocked());

    // Anything the system does not confirm is away.
    for (const std::optional<SessionInfo> &unconfirmed :
         {std::optional<SessionInfo>(), std::optional(SessionInfo{true, std::nullopt, false}),
          std::optional(SessionInfo{std::nullopt, true, false})}) {
        host.session.session = unconfirmed;
        EXPECT_FALSE(presence.currentSessionIsActive());
    }

    // Sleeping displays close the panels' gate only.
    host.session.session = SessionInfo{true, true, false};
    presence.refresh();
    ASSERT_TRUE(presence.isPresent());
    Q_EMIT host.workspace.screensDidSleep();
    EXPECT_FALSE(presence.isPresent());
    EXPECT_TRUE(presence.isActiveAndUnlocked());
}

TEST_F(SessionPresenceTest, TheLockIsTheSystemControllersAndTheSessionsOwnFlagIsReadApart)
{
    system.start(true);
    host.session.announceLock(false);
    ASSERT_TRUE(system.state().lockStateKnown);
    EXPECT_FALSE(presence.isLocked());

    // The session reports a lock the system controller has not heard of yet.
    host.session.session = SessionInfo{true, true, true};
    EXPECT_TRUE(presence.sessionReportsLocked());
    EXPECT_FALSE(presence.isLocked());

    host.session.announceLock(true);
    EXPECT_TRUE(presence.isLocked());
    EXPECT_FALSE(presence.isActiveAndUnlocked());
    // Locking is the caller's part of the panels' gate: the lock-screen widgets need it.
    EXPECT_TRUE(presence.isPresent());
}

TEST(SessionPresenceWithoutHostTest, WithoutASessionMonitorOrWorkspaceNobodyIsThere)
{
    VirtualTime time;
    const Platform none;
    SystemController system(time, time, none);
    SessionPresence presence(none, system);
    EXPECT_FALSE(presence.sessionActive());
    EXPECT_FALSE(presence.currentSessionIsActive());
    EXPECT_FALSE(presence.sessionReportsLocked());
    EXPECT_FALSE(presence.isPresent());
}
