#include "Platform/Linux/NotificationBusMonitor.h"

#include "DesktopPeers.h"
#include "TestSupport/App/AppProcess.h"
#include "TestSupport/ProcessorTime.h"

#include <QtCore/QUuid>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

// The monitor that reads other programs' notifications off the session bus: what it takes from a
// Notify call, and how it fares on real private buses that allow or refuse monitoring.

namespace {

QDBusMessage monitoredNotifyCall(const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call.setArguments(arguments);
    return call;
}

QVariantList monitoredNotifyArguments(const QString &summary, const QString &body)
{
    return {QStringLiteral("Mail"), 0u, QString(), summary, body, QStringList(), QVariantMap(), qint32(-1)};
}

bool monitorPeersOrSkip()
{
    QString why;
    if (DesktopPeers::available(&why))
        return true;
    if (DesktopPeers::required())
        ADD_FAILURE() << why.toStdString();
    return false;
}

} // namespace

TEST(NotificationBusMonitorTest, BodiesLoseTheNotificationMarkupButKeepTheirText)
{
    const struct
    {
        const char *body;
        const char *plain;
    } cases[] = {
        {"<b>Build</b> passed", "Build passed"},
        {"see <a href=\"https://example.org\">the log</a>", "see the log"},
        {"<img src=\"x.png\" alt=\"x\"/>done", "done"},
        {"Tom &amp; Jerry &lt;3 &#65;&#x42;", "Tom & Jerry <3 AB"},
        // Not markup: kept as written.
        {"i <3 u, 2 < 3 > 1", "i <3 u, 2 < 3 > 1"},
        {"<script>x</script>", "<script>x</script>"},
        {"&unknown; &#0; &#xD800; &", "&unknown; &#0; &#xD800; &"},
        // A tag that never closes leaves the rest as text.
        {"a <b never", "a <b never"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NotificationBusMonitor::plainBody(QString::fromUtf8(c.body)), QString::fromUtf8(c.plain)) << c.body;
}

TEST(NotificationBusMonitorTest, NotifyCallsAreReadWithEveryBoundAndOthersAreNot)
{
    QDBusMessage call = monitoredNotifyCall(monitoredNotifyArguments(
        QStringLiteral("  New\tmail \u0007from Ann "), QStringLiteral("Lunch?\u0001") + QString(5000, u'x')));
    // Messages built here have no sender; the bus sets it on the way.
    const std::optional<NotificationBusMonitor::Call> parsed = NotificationBusMonitor::parse(call);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->applicationName, QStringLiteral("Mail"));
    EXPECT_EQ(parsed->summary, QStringLiteral("New mail from Ann"));
    EXPECT_TRUE(parsed->body.startsWith(QStringLiteral("Lunch?x")));
    EXPECT_EQ(parsed->body.size(), NotificationBusMonitor::MaximumBodyCharacters - 1);

    // Wrong types, wrong member, nothing to show: not a notification.
    QVariantList wrongTypes = monitoredNotifyArguments(QStringLiteral("a"), QStringLiteral("b"));
    wrongTypes[1] = QStringLiteral("zero");
    EXPECT_FALSE(NotificationBusMonitor::parse(monitoredNotifyCall(wrongTypes)));
    QDBusMessage other = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("CloseNotification"));
    other << 1u;
    EXPECT_FALSE(NotificationBusMonitor::parse(other));
    EXPECT_FALSE(NotificationBusMonitor::parse(
        monitoredNotifyCall(monitoredNotifyArguments(QStringLiteral(" "), QStringLiteral("\n")))));

    // Hostile bodies cost a linear pass.
    const QString opened = QString(QStringLiteral("<b")).repeated(200000);
    const QString amps = QString(QStringLiteral("&#")).repeated(200000);
    // In processor time, which a loaded machine does not stretch; a quadratic pass takes minutes.
    const std::chrono::milliseconds before = threadProcessorTime();
    EXPECT_EQ(NotificationBusMonitor::plainBody(opened), opened);
    EXPECT_EQ(NotificationBusMonitor::plainBody(amps), amps);
    EXPECT_LT((threadProcessorTime() - before).count(), 2000);
}

TEST(NotificationBusMonitorTest, OtherProgramsNotificationsArriveButNotTheProgramsOwn)
{
    if (!monitorPeersOrSkip())
        return;
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus();
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(peers.startNotificationServer(bus->address), nullptr);
    QDBusConnection own = QDBusConnection::connectToBus(bus->address, QUuid::createUuid().toString());
    QDBusConnection other = QDBusConnection::connectToBus(bus->address, QUuid::createUuid().toString());
    ASSERT_TRUE(own.isConnected() && other.isConnected());

    NotificationBusMonitor monitor(bus->address, own.baseService());
    QList<NotificationBusMonitor::Call> calls;
    QObject::connect(&monitor, &NotificationBusMonitor::notified,
                     [&](const NotificationBusMonitor::Call &call) { calls.append(call); });
    monitor.start();
    ASSERT_TRUE(
        AppProcess::waitUntil([&] { return monitor.state() == NotificationBusMonitor::State::monitoring; }, 10000));

    const QDBusMessage ownReply = own.call(
        monitoredNotifyCall(monitoredNotifyArguments(QStringLiteral("Mine"), QString())), QDBus::Block, 5000);
    ASSERT_EQ(ownReply.type(), QDBusMessage::ReplyMessage) << ownReply.errorMessage().toStdString();
    const QDBusMessage otherReply = other.call(
        monitoredNotifyCall(monitoredNotifyArguments(QStringLiteral("Theirs"), QStringLiteral("<b>Hi</b> there"))),
        QDBus::Block, 5000);
    // The server still answers the caller: the monitor only listens.
    ASSERT_EQ(otherReply.type(), QDBusMessage::ReplyMessage) << otherReply.errorMessage().toStdString();
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !calls.isEmpty(); }, 10000));
    // The program's own call was made first, so had it been reported it would be here by now.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).summary, QStringLiteral("Theirs"));
    EXPECT_EQ(calls.at(0).body, QStringLiteral("Hi there"));
    EXPECT_EQ(calls.at(0).sender, other.baseService());

    // Stopped, it hears nothing more, while the server goes on answering.
    monitor.stop();
    EXPECT_EQ(monitor.state(), NotificationBusMonitor::State::stopped);
    ASSERT_EQ(
        other
            .call(monitoredNotifyCall(monitoredNotifyArguments(QStringLiteral("Later"), QString())), QDBus::Block, 5000)
            .type(),
        QDBusMessage::ReplyMessage);
    QTest::qWait(300);
    EXPECT_EQ(calls.size(), 1);
    QDBusConnection::disconnectFromBus(own.name());
    QDBusConnection::disconnectFromBus(other.name());
}

TEST(NotificationBusMonitorTest, ABusThatRefusesMonitoringIsReportedAndLeftAlone)
{
    if (!monitorPeersOrSkip())
        return;
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus(QStringLiteral("dbus/session-no-monitor.conf"));
    ASSERT_NE(bus, nullptr);
    NotificationBusMonitor monitor(bus->address, QString());
    monitor.start();
    ASSERT_TRUE(
        AppProcess::waitUntil([&] { return monitor.state() == NotificationBusMonitor::State::refused; }, 10000));
    EXPECT_EQ(monitor.error(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));

    // No bus at all fails at once.
    NotificationBusMonitor nowhere(QStringLiteral("disabled:"), QString());
    nowhere.start();
    EXPECT_EQ(nowhere.state(), NotificationBusMonitor::State::failed);
}
