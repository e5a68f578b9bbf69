/*
 * Tests two building blocks of the system controller without the controller: the table of error
 * lines and the reading of the lock state. The error table is filled by key and asked for its
 * joined texts; the lock reader fills a snapshot from a fake session, the setting and what the
 * snapshot already knew. Both tests reuse one object through a series of steps, so a later step
 * relies on what the earlier ones left.
 */
#include "Models/SystemState.h"
#include "Services/System/SystemAudioEvidence.h"
#include "Services/System/SystemErrorLines.h"
#include "Services/System/SystemLockState.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

// The system controller's pieces on their own.

TEST(SystemErrorLinesTest, LinesKeepTheKeysOrderAndTheHardwareTextLeavesThePermissionOutcomes)
{
    SystemErrorLines lines;
    EXPECT_FALSE(lines.joined());
    // The permission line goes in first and comes out last, so the joined text does not follow the
    // order of insertion.
    lines.set(QStringLiteral("focusAccess"), QStringLiteral("Focus was not granted."));
    lines.set(QStringLiteral("audioRead"), QStringLiteral("Audio did not read."));
    lines.set(QStringLiteral("brightnessRead"), QStringLiteral("Brightness did not read."));
    EXPECT_EQ(lines.joined(), QStringLiteral("Audio did not read.\nBrightness did not read.\nFocus was not granted."));
    EXPECT_EQ(lines.hardware(), QStringLiteral("Audio did not read.\nBrightness did not read."));
    // Here the caller's order decides instead. The key without a line is skipped and leaves no gap
    // or empty entry.
    EXPECT_EQ(lines.lines({"audioDevicesRead", "brightnessRead", "audioRead"}),
              QStringList({QStringLiteral("Brightness did not read."), QStringLiteral("Audio did not read.")}));

    // Setting nullopt removes a line. Once both reading errors are gone, hardware() has no value
    // at all, although the permission line still stands.
    lines.set(QStringLiteral("audioRead"), std::nullopt);
    lines.set(QStringLiteral("brightnessRead"), std::nullopt);
    EXPECT_EQ(lines.joined(), QStringLiteral("Focus was not granted."));
    EXPECT_FALSE(lines.hardware());
    lines.clear();
    EXPECT_FALSE(lines.joined());
}

TEST(SystemLockStateTest, TheLockIsKnownOnlyInTheActiveSessionWithThePrivateIntegrations)
{
    VirtualTime time;
    SystemAudioEvidence evidence(time);
    FakeSessionMonitor session;
    // The reader keeps the session's address, so changing session.session later is enough to alter
    // what the next read sees. Its own reads are const; the result goes into the snapshot passed
    // in.
    const SystemLockState lock(&session, evidence);

    struct Case
    {
        const char *name;
        std::optional<SessionInfo> session;
        bool privateAPIs;
        bool knownBefore;
        bool known;
        bool locked;
        // No value means that the "lock" entry must be absent from the snapshot's messages.
        std::optional<QString> note;
    };
    const QString outside = QStringLiteral("Lock state is unknown outside the active, logged-in session.");
    // The first case starts from a known state and a set lock flag and still ends unknown, so the
    // setting outranks both. Losing the session likewise drops earlier knowledge, while a missing
    // flag inside an active session does not.
    const QList<Case> cases = {
        {"no private integrations", SessionInfo{true, true, true}, false, true, false, false,
         QStringLiteral("Lock state monitoring requires the private integrations setting.")},
        {"no session", std::nullopt, true, true, false, false, outside},
        {"switched away", SessionInfo{false, true, false}, true, true, false, false, outside},
        {"locked", SessionInfo{true, true, true}, true, false, true, true, std::nullopt},
        {"unlocked", SessionInfo{true, true, false}, true, false, true, false, std::nullopt},
        {"no flag, nothing known", SessionInfo{true, true, std::nullopt}, true, false, false, false,
         QStringLiteral("Initial lock state is unknown; waiting for a screen lock/unlock notification.")},
        // Without a lock flag a state confirmed earlier stands.
        {"no flag, known before", SessionInfo{true, true, std::nullopt}, true, true, true, false, std::nullopt},
    };
    for (const Case &c : cases) {
        session.session = c.session;
        // A fresh snapshot for each case keeps a message from the previous one out of the
        // comparison; only the earlier knowledge is carried in on purpose.
        SystemState next;
        next.lockStateKnown = c.knownBefore;
        lock.read(next, c.privateAPIs);
        EXPECT_EQ(next.lockStateKnown, c.known) << c.name;
        EXPECT_EQ(next.isLocked, c.locked) << c.name;
        const auto note = next.capabilityMessages.constFind(QStringLiteral("lock"));
        // Looking up the iterator tells a missing entry from an empty text, which value() would
        // return alike.
        EXPECT_EQ(note != next.capabilityMessages.cend() ? std::optional(note.value()) : std::nullopt, c.note)
            << c.name;
    }

    // The lock flag plays no part here: the session counts as active with the flag unset, and
    // stops counting once the second field is unset too.
    session.session = SessionInfo{true, true, std::nullopt};
    EXPECT_TRUE(lock.hasActiveLoginSession());
    session.session = SessionInfo{true, std::nullopt, std::nullopt};
    EXPECT_FALSE(lock.hasActiveLoginSession());

    SystemState state;
    SystemLockState::confirm(state, true);
    EXPECT_TRUE(state.lockStateKnown);
    EXPECT_TRUE(state.isLocked);
    EXPECT_FALSE(state.capabilityMessages.contains(QStringLiteral("lock")));
    // Dropping the knowledge leaves a message in place of the one confirm() cleared, so the
    // snapshot says why the state is unknown.
    SystemLockState::invalidate(state);
    EXPECT_FALSE(state.lockStateKnown);
    EXPECT_EQ(state.capabilityMessages.value(QStringLiteral("lock")),
              QStringLiteral("Lock state must be confirmed again after a session transition."));
}
