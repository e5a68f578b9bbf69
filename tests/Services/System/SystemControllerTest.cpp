/*
 * Drives a whole SystemController through lock-state monitoring on a hand-moved clock and a faked
 * platform, then checks its snapshot, lock callback and HUDs. A test sets the session to be read,
 * starts the controller, and then sends lock announcements or workspace events. Many expectations
 * turn on whether the lock state is already known: an announcement can raise a HUD out of an
 * unknown state, while a read that first makes it known raises none. Requested reads wait on the
 * clock, so nothing delayed happens until a test advances it.
 */
#include "Services/System/SystemController.h"

#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

const QString PrivateOffMessage = QStringLiteral("Lock state monitoring requires the private integrations setting.");
const QString OutsideSessionMessage = QStringLiteral("Lock state is unknown outside the active, logged-in session.");
const QString WaitingMessage = QStringLiteral(
    "Initial lock state is unknown; waiting for a screen lock/unlock notification.");
const QString DroppedMessage = QStringLiteral("Lock state must be confirmed again after a session transition.");

class SystemControllerTest : public ::testing::Test
{
protected:
    // The platform given to the controller holds pointers to this fixture's audio and power, so
    // both are declared before `system`: they are built earlier and destroyed later. One clock
    // fills both time arguments, which lets a single advance() move everything the controller
    // times.
    SystemControllerTest() : audio(time), system(time, time, platform())
    {
        // Titles are kept in the order they were raised, so comparing the whole vector also
        // catches an extra or misplaced HUD.
        system.onHUD = [this](const HUD &hud) { huds.push_back(hud.title); };
        system.onLockChange = [this](bool locked) { lockChanges.push_back(locked); };
    }

    // Starts from the fake host's platform and replaces two services, which leaves session and
    // workspace events under the control of `host`.
    Platform platform()
    {
        Platform p = host.platform();
        p.audio = &audio;
        p.power = &power;
        return p;
    }

    QString lockMessage() const { return system.state().capabilityMessages.value(QStringLiteral("lock")); }

    VirtualTime time;
    FakePlatform host;
    SimulatedPowerSources power;
    SimulatedAudioHardware audio;
    SystemController system;
    std::vector<QString> huds;
    std::vector<bool> lockChanges;
};

} // namespace

TEST_F(SystemControllerTest, StartsFromAFreshSnapshotAndObservesNothingUntilStarted)
{
    EXPECT_EQ(system.state(), SystemState());
    EXPECT_FALSE(system.isRunning());
    EXPECT_FALSE(system.lastError().has_value());
    // An announcement, an activation and a second of time all pass before start. A snapshot still
    // equal to a default one shows that no observer or timer acted on them.
    host.session.announceLock(true);
    host.workspace.applicationDidBecomeActive();
    time.advance(1s);
    EXPECT_EQ(system.state(), SystemState());
    EXPECT_TRUE(lockChanges.empty());
    system.refresh();
    EXPECT_EQ(system.state(), SystemState()) << "refresh reads nothing while stopped";
}

TEST_F(SystemControllerTest, WithoutPrivateIntegrationsTheLockStateIsNeverKnown)
{
    // The third SessionInfo field is the lock flag. It says locked here, so the unknown state
    // below comes from the setting and not from missing data.
    host.session.session = SessionInfo{true, true, true};
    system.start(false);
    EXPECT_TRUE(system.isRunning());
    EXPECT_FALSE(system.state().lockStateKnown);
    EXPECT_EQ(lockMessage(), PrivateOffMessage);
    host.session.announceLock(true);
    system.refresh();
    EXPECT_FALSE(system.state().lockStateKnown);
    EXPECT_TRUE(lockChanges.empty());
    EXPECT_TRUE(huds.empty());
}

TEST_F(SystemControllerTest, FirstReadInAnUnlockedSessionWaitsForAnAnnouncement)
{
    system.start(true);
    EXPECT_FALSE(system.state().lockStateKnown);
    EXPECT_EQ(lockMessage(), WaitingMessage);
    EXPECT_TRUE(lockChanges.empty());

    host.session.announceLock(true);
    EXPECT_TRUE(system.state().lockStateKnown);
    EXPECT_TRUE(system.state().isLocked);
    EXPECT_FALSE(system.state().capabilityMessages.contains(QStringLiteral("lock")));
    EXPECT_EQ(lockChanges, std::vector<bool>{true});
    EXPECT_EQ(huds, std::vector<QString>{QStringLiteral("Locked")}) << "exactly one lock HUD";

    host.session.announceLock(true);
    EXPECT_EQ(lockChanges.size(), 1u) << "a repeated announcement changes nothing";
    EXPECT_EQ(huds.size(), 1u);

    // One second is beyond the half-second repeat window and lets reads that were already due run,
    // so the pending read counted below belongs to the unlock.
    time.advance(1s);
    host.session.announceLock(false);
    EXPECT_FALSE(system.state().isLocked);
    EXPECT_EQ(lockChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(huds, (std::vector<QString>{QStringLiteral("Locked"), QStringLiteral("Unlocked")}));
    EXPECT_EQ(time.pendingCount(), 1) << "unlocking schedules a full re-read";
}

TEST_F(SystemControllerTest, ASessionLockFlagIsReadAtOnceWithoutAHUD)
{
    host.session.session = SessionInfo{true, true, true};
    system.start(true);
    EXPECT_TRUE(system.state().lockStateKnown);
    EXPECT_TRUE(system.state().isLocked);
    EXPECT_EQ(lockChanges, std::vector<bool>{true});
    EXPECT_TRUE(huds.empty()) << "the first read of a run raises no HUD";

    // A second start with the same setting re-reads everything, and may raise HUDs.
    host.session.session = SessionInfo{true, true, false};
    system.start(true);
    EXPECT_FALSE(system.state().isLocked);
    EXPECT_EQ(huds, std::vector<QString>{QStringLiteral("Unlocked")});

    // A read without the flag keeps what was confirmed.
    host.session.session = SessionInfo{true, true, std::nullopt};
    system.refresh();
    EXPECT_TRUE(system.state().lockStateKnown);
    EXPECT_FALSE(system.state().isLocked);
}

TEST_F(SystemControllerTest, OutsideTheActiveSessionTheLockStateIsUnknown)
{
    // Three ways to be outside: no session at all, a session that is not active although its lock
    // flag is set, and one whose second field is unset. The flags in the last two must not be
    // believed.
    for (const std::optional<SessionInfo> &session :
         {std::optional<SessionInfo>(), std::optional<SessionInfo>(SessionInfo{false, true, true}),
          std::optional<SessionInfo>(SessionInfo{true, std::nullopt, false})}) {
        host.session.session = session;
        // Passing through start(false) makes every round a change of setting, so start(true) is
        // not just a re-read within the previous round's run.
        system.start(false);
        system.start(true);
        EXPECT_FALSE(system.state().lockStateKnown);
        EXPECT_EQ(lockMessage(), OutsideSessionMessage);
    }
}

TEST_F(SystemControllerTest, SleepAndSessionSwitchesDropTheKnowledgeAndDistrustLaterAnnouncements)
{
    host.session.session = SessionInfo{true, true, false};
    system.start(true);
    ASSERT_TRUE(system.state().lockStateKnown);
    // Clears what start itself reported, so the vector below holds only what the sleep caused.
    lockChanges.clear();

    host.workspace.willSleep();
    EXPECT_FALSE(system.state().lockStateKnown);
    EXPECT_EQ(lockMessage(), DroppedMessage);
    EXPECT_EQ(lockChanges, std::vector<bool>{false}) << "told with the unchanged flag";

    host.workspace.willSleep();
    EXPECT_EQ(lockChanges.size(), 1u) << "nothing more to drop";

    // While the session is switched away an announcement is not trusted.
    host.session.session = SessionInfo{false, true, std::nullopt};
    host.workspace.sessionDidResignActive();
    host.session.announceLock(true);
    EXPECT_FALSE(system.state().lockStateKnown);
    EXPECT_FALSE(system.state().isLocked);
}

TEST_F(SystemControllerTest, RepeatedLockHUDWithinHalfASecondIsDropped)
{
    system.start(true);
    host.session.announceLock(true);
    ASSERT_EQ(huds.size(), 1u);
    host.workspace.willSleep(); // knowledge dropped
    time.advance(200ms);
    host.session.announceLock(true); // unconfirmed before: raises "Locked" directly, a repeat
    EXPECT_EQ(huds.size(), 1u);
    host.workspace.willSleep();
    // The clock now stands at 800 ms: 800 ms after the HUD that was shown and 600 ms after the one
    // that was dropped. Both gaps exceed half a second, so the result does not depend on which of
    // them is measured.
    time.advance(600ms);
    host.session.announceLock(true);
    EXPECT_EQ(huds.size(), 2u) << "outside the half-second window it shows again";
}

TEST_F(SystemControllerTest, RequestedReadsCoalesceOnTheEarliestDeadline)
{
    system.start(true);
    ASSERT_FALSE(system.state().lockStateKnown);
    host.session.session = SessionInfo{true, true, true};

    // The wake sets the deadline at 400 ms. The activation at 100 ms would be due at 140 ms on its
    // own, yet at 200 ms nothing has been read; the single read comes at 400 ms and leaves no
    // second one pending.
    host.workspace.didWake(); // a full read in 400 ms
    time.advance(100ms);
    host.workspace.applicationDidBecomeActive(); // asks for 40 ms, joins the pending read
    time.advance(100ms);
    EXPECT_FALSE(system.state().lockStateKnown) << "the later, shorter request does not move the deadline";
    time.advance(200ms);
    EXPECT_TRUE(system.state().lockStateKnown);
    EXPECT_EQ(huds.size(), 0u) << "an unconfirmed state becoming known is not a lock change";
    EXPECT_EQ(time.pendingCount(), 0);
}

TEST_F(SystemControllerTest, StopCancelsPendingReadsAndEndsEveryObservation)
{
    system.start(true);
    host.workspace.didWake();
    ASSERT_EQ(time.pendingCount(), 1);
    system.stop();
    EXPECT_FALSE(system.isRunning());
    EXPECT_EQ(time.pendingCount(), 0);

    // A copy is needed here, because comparing against a reference to the live snapshot would
    // succeed whatever changed.
    const SystemState kept = system.state();
    host.session.announceLock(true);
    host.workspace.screensDidWake();
    time.advance(1s);
    EXPECT_EQ(system.state(), kept) << "the snapshot stays as it was until the next start";
    EXPECT_TRUE(lockChanges.empty());

    // A later run starts from a fresh snapshot with observers of its own only.
    host.session.session = SessionInfo{true, true, true};
    // With the setting off this run ignores announcements, so an observer left over from the first
    // run would show up as an entry in lockChanges.
    system.start(false);
    EXPECT_FALSE(system.state().lockStateKnown);
    host.session.announceLock(false);
    EXPECT_TRUE(lockChanges.empty());
}
