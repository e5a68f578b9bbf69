#include "Platform/Linux/BluezDeviceTable.h"

#include <QtDBus/QDBusObjectPath>

#include <gtest/gtest.h>

// BlueZ's devices as its signals describe them: what a settle announces, for which devices, and
// the bound on how many are followed.

namespace {

const QString HostAdapter = QStringLiteral("/org/bluez/hci0");
const QStringList DeviceLeaves{QStringLiteral("org.bluez.Device1")};

QString devicePath(int number) { return HostAdapter + QStringLiteral("/dev_%1").arg(number); }

QMap<QString, QVariantMap> deviceAt(int number, bool connected)
{
    return {{QStringLiteral("org.bluez.Device1"),
             {{QStringLiteral("Address"), QStringLiteral("00:11:22:33:44:%1").arg(number % 100, 2, 10, QChar(u'0'))},
              {QStringLiteral("Alias"), QStringLiteral("Device %1").arg(number)},
              {QStringLiteral("Adapter"), QVariant::fromValue(QDBusObjectPath(HostAdapter))},
              {QStringLiteral("Connected"), connected}}}};
}

QMap<QString, QVariantMap> batteryAt(int percentage)
{
    return {{QStringLiteral("org.bluez.Battery1"), {{QStringLiteral("Percentage"), uchar(percentage)}}}};
}

QMap<QString, QVariantMap> poweredAdapter(bool powered)
{
    return {{QStringLiteral("org.bluez.Adapter1"), {{QStringLiteral("Powered"), powered}}}};
}

// The devices a settle announced, as "<alias> on|off".
QStringList changesOf(const BluezDeviceTable::Settled &settled)
{
    QStringList changes;
    for (const auto &[device, connected] : settled.changes)
        changes.append(device->nameOrAddress().value_or(QString()) + (connected ? u" on" : u" off"));
    return changes;
}

} // namespace

TEST(BluezDeviceTableTest, ASettleAnnouncesTheDevicesThatChangedOnceEach)
{
    BluezDeviceTable table;
    EXPECT_TRUE(table.apply(HostAdapter, poweredAdapter(true)));
    EXPECT_TRUE(table.apply(devicePath(1), deviceAt(1, true)));
    EXPECT_TRUE(table.apply(devicePath(2), deviceAt(2, false)));
    // A repeat within the same burst is still one change.
    table.apply(devicePath(1), deviceAt(1, true));
    EXPECT_EQ(changesOf(table.settle()), QStringList{QStringLiteral("Device 1 on")});
    EXPECT_TRUE(changesOf(table.settle()).isEmpty()) << "nothing changed since";

    // The adapter switched off takes every device on it down; on again, back up.
    table.apply(HostAdapter, poweredAdapter(false));
    EXPECT_EQ(changesOf(table.settle()), QStringList{QStringLiteral("Device 1 off")});
    table.apply(HostAdapter, poweredAdapter(true));
    EXPECT_EQ(changesOf(table.settle()), QStringList{QStringLiteral("Device 1 on")});

    // A device that goes is announced off and forgotten; one that came and went unseen is not
    // announced at all.
    EXPECT_TRUE(table.remove(devicePath(1), DeviceLeaves));
    table.apply(devicePath(3), deviceAt(3, true));
    table.remove(devicePath(3), DeviceLeaves);
    EXPECT_EQ(changesOf(table.settle()), QStringList{QStringLiteral("Device 1 off")});
    EXPECT_FALSE(table.knows(devicePath(1)));
    EXPECT_TRUE(table.knows(devicePath(2)));
    EXPECT_FALSE(table.remove(devicePath(1), DeviceLeaves)) << "nothing left to settle";
}

TEST(BluezDeviceTableTest, ABatteryChangeCountsForConnectedDevicesOnly)
{
    BluezDeviceTable table;
    table.apply(HostAdapter, poweredAdapter(true));
    table.apply(devicePath(1), deviceAt(1, true));
    table.apply(devicePath(2), deviceAt(2, false));
    table.apply(devicePath(1), batteryAt(80));
    // Connected with its battery in one burst: a battery that appeared.
    EXPECT_TRUE(table.settle().batteries);

    table.apply(devicePath(1), batteryAt(79));
    EXPECT_TRUE(table.settle().batteries);
    table.apply(devicePath(1), batteryAt(79));
    EXPECT_FALSE(table.settle().batteries) << "the same level again";
    table.apply(devicePath(2), batteryAt(50));
    EXPECT_FALSE(table.settle().batteries) << "a device that is not connected";
    table.apply(devicePath(1), batteryAt(101));
    EXPECT_TRUE(table.settle().batteries) << "a level out of range is none";
    EXPECT_FALSE(table.devices().at(devicePath(1))->battery.has_value());
}

TEST(BluezDeviceTableTest, DevicesPastTheLimitAreIgnoredUntilSomeLeave)
{
    BluezDeviceTable table;
    table.apply(HostAdapter, poweredAdapter(true));
    for (int i = 0; i < BluezDeviceTable::DeviceLimit; ++i)
        table.apply(devicePath(i), deviceAt(i, true));
    EXPECT_EQ(table.settle().changes.size(), size_t(BluezDeviceTable::DeviceLimit));
    EXPECT_FALSE(table.apply(devicePath(-1), deviceAt(-1, true)));
    EXPECT_FALSE(table.knows(devicePath(-1)));
    table.remove(devicePath(0), DeviceLeaves);
    table.apply(devicePath(-1), deviceAt(-1, true));
    EXPECT_EQ(changesOf(table.settle()), (QStringList{QStringLiteral("Device 0 off"), QStringLiteral("Device -1 on")}));
}
