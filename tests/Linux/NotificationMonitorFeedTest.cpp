#include "Platform/Linux/NotificationMonitorFeed.h"

#include "Base/Clock.h"
#include "DesktopPeers.h"
#include "Platform/Linux/FreedesktopNotificationService.h"
#include "Platform/Linux/LinuxApplications.h"
#include "TestSupport/App/AppProcess.h"
#include "TestSupport/VirtualTime.h"

#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The notifications other programs post, read off a private session bus with python3-dbusmock's
// notification server: what the feed hands on, when it watches, and how it fares with a server
// that comes and goes and a bus that refuses monitoring.

using namespace std::chrono_literals;
using State = NotificationFeed::State;

namespace {

// A Notify call as a program makes it; true once the server answered.
bool notify(QDBusConnection &bus, const QString &application, const QString &summary, const QString &body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        FreedesktopNotificationService::name(), FreedesktopNotificationService::path(),
        FreedesktopNotificationService::interface(), QStringLiteral("Notify"));
    call.setArguments({application, 0u, QString(), summary, body, QStringList(), QVariantMap(), qint32(-1)});
    return bus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

QStringList texts(const QList<PostedNotification> &posted)
{
    QStringList out;
    for (const PostedNotification &n : posted)
        out.append(n.application + u'|' + n.title + u'|' + n.body);
    return out;
}

} // namespace

TEST(NotificationMonitorFeedTest, OtherProgramsNotificationsAreFedWhileWatchingAndNotTheProgramsOwn)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus();
    ASSERT_NE(bus, nullptr);
    QDBusConnection own = DesktopPeers::connectTo(bus->address, QStringLiteral("own"));
    QDBusConnection other = DesktopPeers::connectTo(bus->address, QStringLiteral("other"));
    ASSERT_TRUE(own.isConnected() && other.isConnected());
    VirtualTime time;
    FreedesktopNotificationService service(own);
    NotificationMonitorFeed feed(service, time, bus->address, [&own] { return own.baseService(); });
    QSignalSpy changed(&feed, &NotificationFeed::changed);

    // Without a server there is nothing to watch; nothing listens before watch().
    EXPECT_EQ(feed.state(), State::stopped);
    feed.watch();
    EXPECT_EQ(feed.state(), State::waiting);
    EXPECT_FALSE(feed.isMonitoring());

    // The server starts: it is watched at once.
    QProcess *server = peers.startNotificationServer(bus->address);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return feed.isMonitoring(); }, 10000))
        << feed.monitorDetail().toStdString();
    EXPECT_EQ(feed.state(), State::watching);
    EXPECT_EQ(feed.monitorDetail(), QStringLiteral("monitoring"));

    // The program's own call is made first: had it been read, it would be there by the time the
    // other program's is.
    ASSERT_TRUE(notify(own, QStringLiteral("Tessaryn"), QStringLiteral("Mine"), QString()));
    const QDateTime before = time.now();
    ASSERT_TRUE(notify(other, QStringLiteral("Mail"), QStringLiteral("  New\tmail "),
                       QStringLiteral("<b>Lunch</b>\n at  noon?")));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return feed.state() == State::readable; }, 10000));
    const QList<PostedNotification> posted = feed.take();
    EXPECT_EQ(texts(posted), QStringList{QStringLiteral("Mail|New mail|Lunch at noon?")});
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted.first().time, before);
    EXPECT_TRUE(feed.take().isEmpty()) << "taken once";
    EXPECT_GE(changed.count(), 3);

    // Stopped, it no longer listens and what arrives is not kept.
    feed.stop();
    EXPECT_EQ(feed.state(), State::stopped);
    EXPECT_FALSE(feed.isMonitoring());
    ASSERT_TRUE(notify(other, QStringLiteral("Mail"), QStringLiteral("Unseen"), QString()));
    QTest::qWait(300);
    EXPECT_TRUE(feed.take().isEmpty());

    // The server goes: waiting again, without a monitor.
    feed.watch();
    ASSERT_TRUE(AppProcess::waitUntil([&] { return feed.isMonitoring(); }, 10000));
    peers.killProcess(server);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return feed.state() == State::waiting; }, 10000));
    EXPECT_FALSE(feed.isMonitoring());
    feed.stop();
    QDBusConnection::disconnectFromBus(own.name());
    QDBusConnection::disconnectFromBus(other.name());
}

TEST(NotificationMonitorFeedTest, ARefusedMonitorFailsTheFeedUntilItsPauseHasPassed)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus(QStringLiteral("dbus/session-no-monitor.conf"));
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(peers.startNotificationServer(bus->address), nullptr);
    QDBusConnection own = DesktopPeers::connectTo(bus->address, QStringLiteral("own"));
    ASSERT_TRUE(own.isConnected());
    VirtualTime time;
    FreedesktopNotificationService service(own);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return service.isPresent(); }, 10000));
    NotificationMonitorFeed feed(service, time, bus->address, [&own] { return own.baseService(); });

    feed.watch();
    ASSERT_TRUE(AppProcess::waitUntil([&] { return feed.state() == State::failed; }, 10000));
    EXPECT_EQ(feed.failure(), NotificationMonitorFeed::RefusedCode);
    EXPECT_EQ(feed.monitorDetail(), QStringLiteral("refused: org.freedesktop.DBus.Error.AccessDenied"));

    // Looked at again within 15 seconds, the bus is not asked again.
    time.advance(14s);
    feed.watch();
    EXPECT_EQ(feed.state(), State::failed);
    EXPECT_FALSE(feed.isMonitoring());
    // Then it is, and refuses again.
    time.advance(1s);
    feed.watch();
    EXPECT_EQ(feed.state(), State::watching);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return feed.state() == State::failed; }, 10000));

    // Stopping forgets the failure.
    feed.stop();
    EXPECT_EQ(feed.state(), State::stopped);
    EXPECT_EQ(feed.failure(), 0);
    QDBusConnection::disconnectFromBus(own.name());
}

TEST(NotificationMonitorFeedTest, ASenderIsNamedByItsDesktopEntry)
{
    const QList<DesktopApplication> installed{
        {QStringLiteral("org.mozilla.Thunderbird"),
         QStringLiteral("Thunderbird Mail"),
         QStringLiteral("thunderbird"),
         QString(),
         {}},
        {QStringLiteral("chat"), QStringLiteral("Chat\u0007  Room"), QString(), QString(), {}},
    };
    using Sender = std::pair<QString, QString>;
    const struct
    {
        const char *name;
        std::optional<Sender> sender;
    } cases[] = {
        {"", std::nullopt},
        {"thunderbird", Sender{QStringLiteral("Thunderbird Mail"), QStringLiteral("thunderbird")}},
        {"ORG.MOZILLA.THUNDERBIRD", Sender{QStringLiteral("Thunderbird Mail"), QStringLiteral("thunderbird")}},
        {"Thunderbird Mail", Sender{QStringLiteral("Thunderbird Mail"), QStringLiteral("thunderbird")}},
        {"chat", Sender{QStringLiteral("Chat Room"), QString()}},
        {"Unknown App", Sender{QStringLiteral("Unknown App"), QString()}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotificationMonitorFeed::senderOf(QString::fromUtf8(c.name), installed), c.sender) << c.name;
}
