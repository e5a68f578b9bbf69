#include "Platform/Linux/BluezDeviceTable.h"

#include <QtDBus/QDBusObjectPath>

#include <gtest/gtest.h>

// BlueZ's devices as its signals describe them: what a settle announces, for which devices, and
// the bound on how many are followed.

namespace {

const QString Adapter = QStringLiteral("/org/bluez/hci0");
const QStringList DeviceGoes{QStringLiteral("org.bluez.Device1")};

QString path(int number) { return Adapter + QStringLiteral("/dev_%1").arg(number); }

QMap<QString, QVariantMap> device(int number, bool connected)
{
    return {{QStringLiteral("org.bluez.Device1"),
             {{QStringLiteral("Address"), QStringLiteral("00:11:22:33:44:%1").arg(number % 100, 2, 10, QChar(u'0'))},
              {QStringLiteral("Alias"), QStringLiteral("Device %1").arg(number)},
              {QStringLiteral("Adapter"), QVariant::fromValue(QDBusObjectPath(Adapter))},
              {QStringLiteral("Connected"), connected}}}};
}

QMap<QString, QVariantMap> battery(int percentage)
{
    return {{QStringLiteral("org.bluez.Battery1"), {{QStringLiteral("Percentage"), uchar(percentage)}}}};
}

QMap<QString, QVariantMap> adapter(bool powered)
{
    return {{QStringLiteral("org.bluez.Adapter1"), {{QStringLiteral("Powered"), powered}}}};
}

// The devices a settle announced, as "<alias> on|off".
QStringList announced(const BluezDeviceTable::Settled &settled)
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
    EXPECT_TRUE(table.apply(Adapter, adapter(true)));
    EXPECT_TRUE(table.apply(path(1), device(1, true)));
    EXPECT_TRUE(table.apply(path(2), device(2, false)));
    // A repeat within the same burst is still one change.
    table.apply(path(1), device(1, true));
    EXPECT_EQ(announced(table.settle()), QStringList{QStringLiteral("Device 1 on")});
    EXPECT_TRUE(announced(table.settle()).isEmpty()) << "nothing changed since";

    // The adapter switched off takes every device on it down; on again, back up.
    table.apply(Adapter, adapter(false));
    EXPECT_EQ(announced(table.settle()), QStringList{QStringLiteral("Device 1 off")});
    table.apply(Adapter, adapter(true));
    EXPECT_EQ(announced(table.settle()), QStringList{QStringLiteral("Device 1 on")});

    // A device that goes is announced off and forgotten; one that came and went unseen is not
    // announced at all.
    EXPECT_TRUE(table.remove(path(1), DeviceGoes));
    table.apply(path(3), device(3, true));
    table.remove(path(3), DeviceGoes);
    EXPECT_EQ(announced(table.settle()), QStringList{QStringLiteral("Device 1 off")});
    EXPECT_FALSE(table.knows(path(1)));
    EXPECT_TRUE(table.knows(path(2)));
    EXPECT_FALSE(table.remove(path(1), DeviceGoes)) << "nothing left to settle";
}

TEST(BluezDeviceTableTest, ABatteryChangeCountsForConnectedDevicesOnly)
{
    BluezDeviceTable table;
    table.apply(Adapter, adapter(true));
    table.apply(path(1), device(1, true));
    table.apply(path(2), device(2, false));
    table.apply(path(1), battery(80));
    // Connected with its battery in one burst: a battery that appeared.
    EXPECT_TRUE(table.settle().batteries);

    table.apply(path(1), battery(79));
    EXPECT_TRUE(table.settle().batteries);
    table.apply(path(1), battery(79));
    EXPECT_FALSE(table.settle().batteries) << "the same level again";
    table.apply(path(2), battery(50));
    EXPECT_FALSE(table.settle().batteries) << "a device that is not connected";
    table.apply(path(1), battery(101));
    EXPECT_TRUE(table.settle().batteries) << "a level out of range is none";
    EXPECT_FALSE(table.devices().at(path(1))->battery.has_value());
}

TEST(BluezDeviceTableTest, DevicesPastTheLimitAreIgnoredUntilSomeLeave)
{
    BluezDeviceTable table;
    table.apply(Adapter, adapter(true));
    for (int i = 0; i < BluezDeviceTable::DeviceLimit; ++i)
        table.apply(path(i), device(i, true));
    EXPECT_EQ(table.settle().changes.size(), size_t(BluezDeviceTable::DeviceLimit));
    EXPECT_FALSE(table.apply(path(-1), device(-1, true)));
    EXPECT_FALSE(table.knows(path(-1)));
    table.remove(path(0), DeviceGoes);
    table.apply(path(-1), device(-1, true));
    EXPECT_EQ(announced(table.settle()), (QStringList{QStringLiteral("Device 0 off"), QStringLiteral("Device -1 on")}));
}
