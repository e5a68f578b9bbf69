#include "Platform/Linux/LinuxBus.h"

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "DesktopPeers.h"
#include "Platform/Linux/BluezBluetooth.h"
#include "Platform/Linux/EdsCalendarAuthorization.h"
#include "Platform/Linux/EdsCalendarStore.h"
#include "Platform/Linux/FreedesktopNotificationFocus.h"
#include "Platform/Linux/FreedesktopNotificationService.h"
#include "Platform/Linux/FreedesktopNotifications.h"
#include "Platform/Linux/GeoClueLocationService.h"
#include "Platform/Linux/LogindSession.h"
#include "Platform/Linux/ScreenSaverWatch.h"
#include "Platform/Linux/UPowerPowerSources.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QElapsedTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <csignal>

// The bus helper every reader of the desktop's services goes through, on a private bus of each
// test's own.

TEST(LinuxBusTest, AnOwnerThatLeavesAndReturnsIsFollowedUntilItsContextGoes)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus();
    ASSERT_NE(bus, nullptr);
    QDBusConnection watching = DesktopPeers::connectTo(bus->address, QStringLiteral("watching"));
    QDBusConnection first = DesktopPeers::connectTo(bus->address, QStringLiteral("first"));
    QDBusConnection second = DesktopPeers::connectTo(bus->address, QStringLiteral("second"));
    ASSERT_TRUE(watching.isConnected() && first.isConnected() && second.isConnected());
    const QString service = QStringLiteral("org.tessaryn.Test.Followed");

    // Owned before anyone follows it: the first answer names the owner.
    ASSERT_TRUE(first.registerService(service));
    auto context = std::make_unique<QObject>();
    QStringList seen;
    LinuxBus::followOwner(watching, service, context.get(), [&](const QString &owner) { seen.append(owner); });
    EXPECT_TRUE(AppProcess::waitUntil([&] { return seen == QStringList{first.baseService()}; }, 5000))
        << seen.join(',').toStdString();

    // It leaves, another program takes the name, and the first one takes it back.
    ASSERT_TRUE(first.unregisterService(service));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return seen.size() == 2; }, 5000));
    ASSERT_TRUE(second.registerService(service));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return seen.size() == 3; }, 5000));
    ASSERT_TRUE(second.unregisterService(service));
    ASSERT_TRUE(first.registerService(service));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return seen.size() == 5; }, 5000));
    EXPECT_EQ(seen,
              (QStringList{first.baseService(), QString(), second.baseService(), QString(), first.baseService()}));

    // Without its context nothing more is reported.
    context.reset();
    ASSERT_TRUE(first.unregisterService(service));
    QTest::qWait(200);
    EXPECT_EQ(seen.size(), 5);

    for (const QDBusConnection &connection : {watching, first, second})
        QDBusConnection::disconnectFromBus(connection.name());
}

TEST(LinuxBusTest, ReadersStartAndGoWithoutWaitingForABusThatDoesNotAnswer)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus();
    ASSERT_NE(bus, nullptr);
    QDBusConnection connection = DesktopPeers::connectTo(bus->address, QStringLiteral("stalled"));
    ASSERT_TRUE(connection.isConnected());

    // The daemon stops answering, as a bus wedged under load does; a call waited for would hold
    // the program for the bus's whole time-out.
    const pid_t daemon = pid_t(bus->process->processId());
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    // Far below the bus's 25 s time-out that a waited-for call would take, far above what making
    // these costs on a loaded machine in a sanitized build.
    constexpr qint64 BelowTheBusTimeOut = 10000;
    QElapsedTimer clock;
    clock.start();
    EdsCalendarAuthorization authorization;
    SystemClock systemClock;
    QtScheduler scheduler(systemClock);
    auto calendar = std::make_unique<EdsCalendarStore>(connection, authorization);
    auto notifications = std::make_unique<FreedesktopNotificationService>(connection);
    auto screenSaver = std::make_unique<ScreenSaverWatch>(connection);
    auto focus = std::make_unique<FreedesktopNotificationFocus>(*notifications);
    auto posted = std::make_unique<FreedesktopNotifications>(*notifications, scheduler, QStringLiteral("tessaryn"));
    auto session = std::make_unique<LogindSession>(connection, QStringLiteral("1"));
    auto bluetooth = std::make_unique<BluezBluetooth>(connection, scheduler);
    auto location = std::make_unique<GeoClueLocationService>(connection, QStringLiteral("tessaryn"));
    auto power = std::make_unique<UPowerPowerSources>(connection);
    EXPECT_LT(clock.elapsed(), BelowTheBusTimeOut);
    QTest::qWait(300);
    EXPECT_NE(authorization.status(), CalendarAuthorizationStatus::fullAccess);
    EXPECT_FALSE(notifications->isPresent());
    EXPECT_FALSE(screenSaver->isLive());
    EXPECT_FALSE(focus->isLive());
    EXPECT_FALSE(session->isLive());
    EXPECT_FALSE(bluetooth->isLive());
    EXPECT_FALSE(location->isLive());
    EXPECT_FALSE(power->isLive());

    // They go while their questions are still unanswered, again without waiting.
    clock.restart();
    power.reset();
    location.reset();
    bluetooth.reset();
    session.reset();
    posted.reset();
    focus.reset();
    screenSaver.reset();
    notifications.reset();
    calendar.reset();
    EXPECT_LT(clock.elapsed(), BelowTheBusTimeOut);
    ASSERT_EQ(::kill(daemon, SIGCONT), 0);
    QDBusConnection::disconnectFromBus(connection.name());
}
