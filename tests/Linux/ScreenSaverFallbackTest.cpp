/*
 * Runs one session monitor through three stages on a bus started for the test: no screen saver, a
 * mocked one, and the mock killed. The logind side gets a connection name that was never opened,
 * so a known lock state has to come from the screen saver watch. The stages depend on their order,
 * because the list of announcements grows across them and the last stage must return to the state
 * of the first.
 */
#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "DesktopPeers.h"
#include "Platform/Linux/LinuxSessionMonitor.h"
#include "Platform/Linux/LogindSession.h"
#include "Platform/Linux/ScreenSaverWatch.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QUuid>
#include <QtDBus/QDBusMessage>

#include <gtest/gtest.h>

#include <csignal>

// Where logind has no session for the program, the desktop's screen saver tells the lock: a real
// bus with GNOME's screen saver interface (python3-dbusmock's template) on it.

TEST(ScreenSaverFallbackTest, TheScreenSaverTellsTheLockWhereLogindCannot)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus();
    ASSERT_NE(bus, nullptr);
    // QtDBus keeps connections by name within the process, so the random part avoids getting an
    // earlier one back. The same name closes the connection at the end.
    const QString name = QStringLiteral("screensaver-test-") + QUuid::createUuid().toString();
    QDBusConnection session = QDBusConnection::connectToBus(bus->address, name);
    ASSERT_TRUE(session.isConnected());

    // No system bus at all, and no screen saver yet: the user's session, its lock unknown.
    LogindSession logind(QDBusConnection(QStringLiteral("screensaver-test-none")), QString());
    ScreenSaverWatch screenSaver(session);
    SystemClock clock;
    QtScheduler scheduler(clock);
    LinuxSessionMonitor monitor(logind, screenSaver, scheduler);
    // The empty third value means the lock is unknown, which is not the same as false (unlocked).
    const SessionInfo withoutServices{true, true, std::nullopt};
    EXPECT_EQ(monitor.currentSession(), withoutServices);
    EXPECT_EQ(monitor.backend(), QStringLiteral("none"));
    QList<bool> announced;
    QObject::connect(&monitor, &SessionMonitor::screenLockAnnounced, [&](bool locked) { announced.append(locked); });

    // The screen saver appears later and is picked up without asking.
    QProcess mock;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->address);
    mock.setProcessEnvironment(environment);
    mock.setStandardOutputFile(QProcess::nullDevice());
    mock.setStandardErrorFile(QProcess::nullDevice());
    mock.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                QStringLiteral("gnome_screensaver")});
    ASSERT_TRUE(mock.waitForStarted(5000));
    // A started process is not yet a service: Python must first load the template and claim its
    // name on the bus.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return screenSaver.isLive(); }, 10000));
    ASSERT_TRUE(monitor.currentSession().has_value());
    EXPECT_EQ(monitor.backend(), QStringLiteral("screensaver"));
    EXPECT_TRUE(monitor.currentSession()->isActiveConsoleSession());
    EXPECT_EQ(monitor.currentSession()->screenLocked, std::optional(false));

    const auto setActive = [&](bool active) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("/org/gnome/ScreenSaver"),
            QStringLiteral("org.gnome.ScreenSaver"), QStringLiteral("SetActive"));
        call << active;
        // An error or a timeout after 3 seconds is not a ReplyMessage, so it gives false.
        return session.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage;
    };
    ASSERT_TRUE(setActive(true));
    // Comparing the whole list also catches repeats: {true, true} would not match.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return announced == QList<bool>{true}; }, 5000));
    EXPECT_EQ(monitor.currentSession()->screenLocked, std::optional(true));
    ASSERT_TRUE(setActive(false));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return announced == (QList<bool>{true, false}); }, 5000));

    // It leaves: the lock is unknown again, and nothing else happens.
    ::kill(pid_t(mock.processId()), SIGKILL);
    mock.waitForFinished(5000);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !screenSaver.isLive(); }, 5000));
    EXPECT_EQ(monitor.currentSession(), withoutServices);
    // Going from unlocked to unknown must not be announced, so the list still holds two entries.
    EXPECT_EQ(announced, (QList<bool>{true, false}));
    QDBusConnection::disconnectFromBus(name);
}
