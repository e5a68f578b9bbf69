#include "Platform/Linux/LinuxSessionMonitor.h"

#include "Platform/Linux/LogindSession.h"
#include "Platform/Linux/ScreenSaverWatch.h"
#include "TestSupport/VirtualTime.h"

#include <QtDBus/QDBusConnection>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

// The lock announcements of the desktop host: a change goes out at once, a burst after it as its
// newest state once the quiet time ends.

TEST(LinuxSessionMonitorTest, ABurstOfLockChangesIsAnnouncedAsItsFirstAndNewestState)
{
    // No bus: the sources are fed by hand.
    const QDBusConnection none(QStringLiteral("no-bus"));
    LogindSession logind(none, QString());
    ScreenSaverWatch screenSaver(none);
    VirtualTime time;
    LinuxSessionMonitor monitor(logind, screenSaver, time);
    QSignalSpy announced(&monitor, &SessionMonitor::screenLockAnnounced);

    Q_EMIT logind.lockAnnounced(true);
    ASSERT_EQ(announced.size(), 1) << "the first change is not held back";
    EXPECT_TRUE(announced.at(0).at(0).toBool());

    // Five hundred locks and unlocks within the quiet time, the last an unlock.
    for (int i = 0; i < 500; ++i) {
        Q_EMIT logind.lockAnnounced(false);
        Q_EMIT logind.lockAnnounced(true);
    }
    Q_EMIT screenSaver.activeChanged(false);
    time.advance(LinuxSessionMonitor::Quiet - Scheduler::Duration(1));
    EXPECT_EQ(announced.size(), 1);
    time.advance(Scheduler::Duration(1));
    ASSERT_EQ(announced.size(), 2);
    EXPECT_FALSE(announced.at(1).at(0).toBool());

    // Quiet after that: nothing more goes out, and the next change is announced at once again.
    time.advance(3 * LinuxSessionMonitor::Quiet);
    EXPECT_EQ(announced.size(), 2);
    Q_EMIT logind.lockAnnounced(true);
    EXPECT_EQ(announced.size(), 3);
}
