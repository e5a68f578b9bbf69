/*
 * Feeds battery properties to a mocked UPower daemon and checks what UPowerPowerSources makes of
 * them. SetUp starts a bus, connects to it and starts the mock there; the test then writes
 * properties through that connection, and the reader it builds shares the same connection. A write
 * and the reader's view of it are not simultaneous, so most expectations poll status() up to
 * PeerDeadlineMs, and fields are compared once the awaited state is there.
 */
#include "Platform/Linux/UPowerPowerSources.h"

#include "DesktopPeers.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QUuid>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

// The battery as UPower's stand-in (python3-dbusmock's upower template) on a private system bus
// describes it, read in this process: charge, state and time estimates.

namespace {

const QString UPowerService = QStringLiteral("org.freedesktop.UPower");
const QString DevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString DeviceInterface = QStringLiteral("org.freedesktop.UPower.Device");

class UPowerPowerSourcesTest : public ::testing::Test
{
protected:
    // The bus comes first because both the connection and the mock need its address. An assertion
    // that fails here leaves the later members at their initial values, and TearDown still runs.
    void SetUp() override
    {
        TESSARYN_NEED_DESKTOP_PEERS();
        m_peers = std::make_unique<DesktopPeers>();
        DesktopPeers::Bus *bus = m_peers->startBus(QStringLiteral("dbus/system.conf"));
        ASSERT_NE(bus, nullptr);
        m_address = bus->address;
        // connectToBus hands back an existing connection when the name is already taken, whatever
        // the address, so each test takes a name of its own.
        m_name = QStringLiteral("upower-test-") + QUuid::createUuid().toString();
        m_bus = QDBusConnection::connectToBus(m_address, m_name);
        ASSERT_TRUE(m_bus.isConnected());
        m_upower = m_peers->startMock(m_address, QStringLiteral("upower"), UPowerService, true);
        ASSERT_NE(m_upower, nullptr);
    }

    void TearDown() override
    {
        // The reader goes before the connection it works on, and the peers with their bus go last.
        m_sources.reset();
        QDBusConnection::disconnectFromBus(m_name);
        m_peers.reset();
    }

    // The C++ type of the value decides the D-Bus type that is sent, which is why callers spell
    // out quint32 and qint64. A failed assertion returns from this helper alone; the calling test
    // runs on, marked as failed.
    void set(const QString &path, const QString &interface, const QString &name, const QVariant &value)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            UPowerService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // Properties.Set takes its value as a D-Bus variant, so the value is wrapped; a bare one
        // would give the call another signature.
        message.setArguments({interface, name, QVariant::fromValue(QDBusVariant(value))});
        const QDBusMessage reply = m_bus.call(message, QDBus::Block, 5000);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }
    void setDevice(const QString &name, const QVariant &value) { set(DevicePath, DeviceInterface, name, value); }

    // The first source, once the reader holds one that `accept` takes.
    std::optional<PowerSource> waitForSource(const std::function<bool(const PowerSource &)> &accept)
    {
        std::optional<PowerSource> found;
        AppProcess::waitUntil(
            [&] {
                // Each poll takes a fresh status. No status or an empty list counts as not yet,
                // and keeps first() off an empty list.
                const std::optional<PowerStatus> status = m_sources->status();
                if (status && !status->sources.isEmpty() && accept(status->sources.first()))
                    found = status->sources.first();
                return found.has_value();
            },
            PeerDeadlineMs);
        // Still empty if the deadline passed, so callers check it before they dereference it.
        return found;
    }

    std::unique_ptr<DesktopPeers> m_peers;
    QString m_address;
    QString m_name;
    // QDBusConnection has no default constructor; this is a placeholder until SetUp assigns the
    // real connection.
    QDBusConnection m_bus{QString()};
    QProcess *m_upower = nullptr;
    std::unique_ptr<UPowerPowerSources> m_sources;
};

} // namespace

TEST_F(UPowerPowerSourcesTest, ChargeStateAndTimeEstimatesOfTheBattery)
{
    // In UPower's numbering Type 2 is a battery, and State 2 is discharging while State 1 is
    // charging. Its times are in seconds, so 5400 is an hour and a half.
    setDevice(QStringLiteral("Type"), quint32(2));
    setDevice(QStringLiteral("IsPresent"), true);
    setDevice(QStringLiteral("Percentage"), 40.5);
    setDevice(QStringLiteral("State"), quint32(2));
    setDevice(QStringLiteral("TimeToEmpty"), qint64(5400));
    set(QStringLiteral("/org/freedesktop/UPower"), UPowerService, QStringLiteral("OnBattery"), true);
    // Built after the writes, so the first wait covers the values a reader finds at its start, and
    // the later ones cover changes.
    m_sources = std::make_unique<UPowerPowerSources>(m_bus);
    int announced = 0;
    QObject::connect(m_sources.get(), &PowerSources::changed, m_sources.get(), [&announced] { ++announced; });

    // 40.5 has an exact binary form, so comparing with == is sound here.
    std::optional<PowerSource> battery = waitForSource([](const PowerSource &s) { return s.percent == 40.5; });
    ASSERT_TRUE(battery.has_value());
    EXPECT_EQ(battery->kind, PowerSource::Kind::internalBattery);
    EXPECT_EQ(battery->state, PowerSource::State::discharging);
    EXPECT_FALSE(battery->onExternalPower);
    EXPECT_EQ(battery->timeToEmpty, std::chrono::seconds(5400));
    EXPECT_FALSE(battery->timeToFull.has_value()) << "UPower's 0 is no estimate";
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_sources->status()->onExternalPower == false; }, PeerDeadlineMs));

    // Plugged in: charging, with a time to full and none to empty; announced.
    announced = 0;
    setDevice(QStringLiteral("State"), quint32(1));
    setDevice(QStringLiteral("TimeToEmpty"), qint64(0));
    setDevice(QStringLiteral("TimeToFull"), qint64(1800));
    set(QStringLiteral("/org/freedesktop/UPower"), UPowerService, QStringLiteral("OnBattery"), false);
    // The four writes are separate calls, so the reader may pass through mixed states; the wait
    // asks for all three new facts in one reading.
    battery = waitForSource([](const PowerSource &s) {
        return s.state == PowerSource::State::charging && s.timeToFull && s.onExternalPower;
    });
    ASSERT_TRUE(battery.has_value());
    EXPECT_FALSE(battery->timeToEmpty.has_value()) << "a battery without a time to empty";
    EXPECT_EQ(battery->timeToFull, std::chrono::seconds(1800));
    // How many announcements the writes cause is left open; at least one must come.
    EXPECT_GT(announced, 0);

    // Out-of-range readings are no readings; a display device that is no battery is no source.
    setDevice(QStringLiteral("Percentage"), 250.0);
    setDevice(QStringLiteral("TimeToFull"), qint64(-5));
    // Both readings turn empty while the source itself stays in the list.
    battery = waitForSource([](const PowerSource &s) { return !s.percent && !s.timeToFull; });
    ASSERT_TRUE(battery.has_value());
    setDevice(QStringLiteral("Type"), quint32(0));
    // The status must still hold a value here, with an empty list of sources.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return m_sources->status()->sources.isEmpty(); }, PeerDeadlineMs));

    // The daemon goes: nothing is known of what powers the machine.
    m_peers->killProcess(m_upower);
    EXPECT_TRUE(
        AppProcess::waitUntil([&] { return !m_sources->status()->onExternalPower.has_value(); }, PeerDeadlineMs));
    EXPECT_FALSE(m_sources->isLive());
}
