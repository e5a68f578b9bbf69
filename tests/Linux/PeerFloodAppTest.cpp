#include "DesktopHostAppTest.h"
#include "TestSupport/App/ControlSession.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

// The built program on the desktop host while a system service floods it (tests/fixtures/dbus/
// flood_peer.py on a private system bus): BlueZ adding a thousand connected devices a second and
// removing them all at the end, logind locking and unlocking the session five hundred times a
// second. The control
// server answers throughout, and the program is back at rest soon after the flood ends.

namespace {

const QString FloodInterface = QStringLiteral("org.tessaryn.FloodPeer");

class PeerFloodAppTest : public PrivateSystemBusAppTest
{
protected:
    void SetUp() override
    {
        PrivateSystemBusAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_system = QDBusConnection::connectToBus(m_systemBus->address, QStringLiteral("flood-test"));
        ASSERT_TRUE(m_system.isConnected());
    }

    void TearDown() override
    {
        m_session.reset();
        if (m_peer.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_peer.processId()), SIGTERM);
            m_peer.waitForFinished(5000);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("flood-test"));
        PrivateSystemBusAppTest::TearDown();
    }

    // The stand-in of `kind` ("bluez" or "logind") on the private system bus, once it owns `name`.
    void startPeer(const QString &kind, const QString &name)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_systemBus->address);
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        m_peer.setProcessEnvironment(environment);
        m_peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_peer.setStandardOutputFile(QProcess::nullDevice());
        m_peer.start(QStringLiteral("/usr/bin/python3"), {Fixtures::path(QStringLiteral("dbus/flood_peer.py")), kind});
        ASSERT_TRUE(m_peer.waitForStarted(5000));
        ASSERT_TRUE(
            AppProcess::waitUntil([&] { return m_system.interface()->isServiceRegistered(name).value(); }, 10000));
        m_service = name;
    }

    void startApp()
    {
        ASSERT_TRUE(startOnDesktopHost({QStringLiteral("disabled:"), m_systemBus->address, QStringLiteral("flood")}));
        // The lock is followed with the private integrations only.
        ASSERT_TRUE(DesktopHostApp::enablePrivateIntegrations(*m_session));
    }

    QDBusMessage callPeer(const QString &path, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_service, path, FloodInterface, method);
        message.setArguments(arguments);
        return m_system.call(message, QDBus::Block, 5000);
    }

    QJsonObject system() { return m_session->state().value(QStringLiteral("system")).toObject(); }

    struct Ride
    {
        qint64 longestMs = 0;    // the slowest answer to /state, during the flood and after it
        int unanswered = 0;      // requests that got no state
        double restCores = -1;   // processor use once settled, in cores
        QList<QJsonObject> seen; // the system states read during the flood
    };

    // Floods at `rate` for `seconds` while /state is read every 0.2 s, then 5 s more; then the
    // processor use over 2 s without requests.
    Ride ride(const QString &path, quint32 rate, double seconds)
    {
        Ride ride;
        const QDBusMessage started = callPeer(path, QStringLiteral("Flood"), {rate, seconds});
        EXPECT_EQ(started.type(), QDBusMessage::ReplyMessage) << started.errorMessage().toStdString();
        QElapsedTimer flood;
        flood.start();
        const auto poll = [&] {
            QElapsedTimer answer;
            answer.start();
            const QJsonObject state = m_session->state();
            ride.longestMs = std::max(ride.longestMs, answer.elapsed());
            if (state.isEmpty())
                ++ride.unanswered;
            else
                ride.seen.append(state.value(QStringLiteral("system")).toObject());
            QTest::qWait(200);
        };
        const auto flooding = [&] {
            const QDBusMessage reply = callPeer(path, QStringLiteral("Flooding"));
            return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
        };
        while (flooding() && flood.elapsed() < (seconds + 20) * 1000)
            poll();
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 5000)
            poll();
        const double before = m_session->process().processorSeconds();
        QTest::qWait(2000);
        ride.restCores = (m_session->process().processorSeconds() - before) / 2.0;
        return ride;
    }

    QDBusConnection m_system{QString()};
    QProcess m_peer;
    QString m_service;
};

} // namespace

TEST_F(PeerFloodAppTest, AThousandBluezDevicesASecondLeaveTheProgramAnsweringAndItSettlesAfter)
{
    startPeer(QStringLiteral("bluez"), QStringLiteral("org.bluez"));
    startApp();
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            return system().value(QStringLiteral("bluetoothAvailable")).toBool()
                && service(QStringLiteral("bluetooth")).value(QStringLiteral("detail")).toString()
                == QStringLiteral("hci0");
        },
        15000));

    const Ride ride = this->ride(QStringLiteral("/"), 1000, 10);
    EXPECT_LT(ride.longestMs, 1000);
    EXPECT_EQ(ride.unanswered, 0);
    EXPECT_LT(ride.restCores, 0.1);
    // The flood reached the panel: connected devices with their batteries came and went.
    const bool devices = std::any_of(ride.seen.cbegin(), ride.seen.cend(), [](const QJsonObject &s) {
        return !s.value(QStringLiteral("bluetoothDevices")).toArray().isEmpty()
            && !s.value(QStringLiteral("accessoryBatteries")).toArray().isEmpty();
    });
    EXPECT_TRUE(devices);
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] { return system().value(QStringLiteral("bluetoothDevices")).toArray().isEmpty(); }, 5000))
        << QJsonDocument(system()).toJson().toStdString();
    EXPECT_TRUE(m_session->process().isRunning());
    RecordProperty("slowestStateMs", int(ride.longestMs));
    RecordProperty("restCoresPercent", int(ride.restCores * 100));
}

TEST_F(PeerFloodAppTest, FiveHundredLocksASecondLeaveTheProgramAnsweringAndItSettlesUnlocked)
{
    startPeer(QStringLiteral("logind"), QStringLiteral("org.freedesktop.login1"));
    startApp();
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] { return service(QStringLiteral("session")).value(QStringLiteral("live")).toBool(); }, 15000));

    const Ride ride = this->ride(QStringLiteral("/org/freedesktop/login1"), 500, 10);
    EXPECT_LT(ride.longestMs, 1000);
    EXPECT_EQ(ride.unanswered, 0);
    EXPECT_LT(ride.restCores, 0.1);
    // The flood reached the panel, and its last word (unlocked) stands.
    const bool locked = std::any_of(ride.seen.cbegin(), ride.seen.cend(),
                                    [](const QJsonObject &s) { return s.value(QStringLiteral("isLocked")).toBool(); });
    EXPECT_TRUE(locked);
    const QJsonObject settled = system();
    EXPECT_FALSE(settled.value(QStringLiteral("isLocked")).toBool()) << QJsonDocument(settled).toJson().toStdString();
    EXPECT_TRUE(settled.value(QStringLiteral("lockStateKnown")).toBool());
    EXPECT_TRUE(m_session->process().isRunning());
    RecordProperty("slowestStateMs", int(ride.longestMs));
    RecordProperty("restCoresPercent", int(ride.restCores * 100));
}
