/*
 * Checks which property changes BluezBluetooth listens to and believes. Two connections share a
 * private bus: "tester" commands the mock, queries the bus daemon and sends a forged signal, while
 * "reader" is handed to BluezBluetooth. Rules held for the reader can thus be told from the
 * tester's. The steps build on each other: a listed, unconnected device, its match rules, a forged
 * change, a real change, then teardown.
 */
#include "Platform/Linux/BluezBluetooth.h"

#include "Base/Clock.h"
#include "Base/Scheduler.h"
#include "DesktopPeers.h"
#include "TestSupport/App/AppProcess.h"

#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>

// BlueZ as the Linux host reads it, from python3-dbusmock's BlueZ on a private system bus.

namespace {

const QString Bluez = QStringLiteral("org.bluez");
const QString Address = QStringLiteral("11:22:33:44:55:66");

// Blocks for up to five seconds. An error comes back as a message, not as a test failure, so
// callers that need the result check its arguments.
QDBusMessage call(QDBusConnection &bus, const QString &path, const QString &interface, const QString &method,
                  const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(Bluez, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 5000);
}

// The match rules the bus daemon holds for `connection`, as it reports them.
QStringList matchRules(QDBusConnection &bus, const QDBusConnection &connection)
{
    const QDBusMessage reply = bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Debug.Stats"),
                                       QStringLiteral("GetAllMatchRules")),
        QDBus::Block, 5000);
    // A refused or unexpected reply yields one line of text in place of the rules.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return {QStringLiteral("no answer: ") + reply.errorMessage()};
    const auto all = qdbus_cast<QMap<QString, QStringList>>(reply.arguments().constFirst().value<QDBusArgument>());
    // The daemon files rules under a connection's unique name, which baseService() returns; a
    // connection without rules gives an empty list.
    return all.value(connection.baseService());
}

// False also covers a list not yet read and any number of devices other than one, so a negative
// check means something only once the device is known to be listed.
bool connectedDevice(const BluezBluetooth &bluetooth)
{
    const std::optional<QList<BluetoothDeviceRef>> devices = bluetooth.pairedDevices();
    return devices && devices->size() == 1 && devices->constFirst()->isConnected();
}

} // namespace

TEST(BluezBluetoothTest, OnlyBluezOwnPropertyChangesReachIt)
{
    TESSARYN_NEED_DESKTOP_PEERS();
    DesktopPeers peers;
    DesktopPeers::Bus *bus = peers.startBus(QStringLiteral("dbus/system.conf"));
    ASSERT_NE(bus, nullptr);
    ASSERT_NE(peers.startMock(bus->address, QStringLiteral("bluez5"), Bluez, true), nullptr);
    QDBusConnection tester = DesktopPeers::connectTo(bus->address, QStringLiteral("tester"));
    QDBusConnection reader = DesktopPeers::connectTo(bus->address, QStringLiteral("reader"));
    ASSERT_TRUE(tester.isConnected() && reader.isConnected());
    const QString mock = QStringLiteral("org.bluez.Mock");
    call(tester, QStringLiteral("/"), mock, QStringLiteral("AddAdapter"),
         {QStringLiteral("hci0"), QStringLiteral("tester")});
    // The mock answers with the new device's object path, which the forged signal needs later.
    const QDBusMessage added = call(tester, QStringLiteral("/"), mock, QStringLiteral("AddDevice"),
                                    {QStringLiteral("hci0"), Address, QStringLiteral("Headphones")});
    ASSERT_EQ(added.arguments().size(), 1) << added.errorMessage().toStdString();
    const QString device = added.arguments().constFirst().toString();

    SystemClock clock;
    QtScheduler scheduler(clock);
    // Held by pointer so that it can be destroyed midway while its connection stays open. The
    // clock and scheduler are declared first and outlive it.
    auto bluetooth = std::make_unique<BluezBluetooth>(reader, scheduler);
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            return bluetooth->isLive() && bluetooth->pairedDevices().value_or(QList<BluetoothDeviceRef>()).size() == 1;
        },
        5000));
    EXPECT_FALSE(connectedDevice(*bluetooth));

    // The bus hands it property changes of BlueZ's three interfaces only: every rule for them
    // names its interface, so another service's changes are never sent to this program.
    QStringList watched;
    for (const QString &rule : matchRules(tester, reader)) {
        if (!rule.contains(QStringLiteral("member='PropertiesChanged'")))
            continue;
        // The first argument of PropertiesChanged is the interface whose properties changed. The
        // marker is six characters long, so arg0='org.bluez.Device1' is cut to org.bluez.Device1.
        const qsizetype at = rule.indexOf(QStringLiteral("arg0='"));
        ASSERT_GE(at, 0) << rule.toStdString();
        watched.append(rule.mid(at + 6).section(u'\'', 0, 0));
    }
    // Sorted because the comparison depends on order; a second rule for the same interface would
    // fail it too.
    watched.sort();
    EXPECT_EQ(watched,
              (QStringList{QStringLiteral("org.bluez.Adapter1"), QStringLiteral("org.bluez.Battery1"),
                           QStringLiteral("org.bluez.Device1")}));

    // A change of the right interface from another program is still not BlueZ's word.
    QDBusMessage forged = QDBusMessage::createSignal(device, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The signal's three arguments are the interface, the changed values and the names of
    // invalidated properties. It is well formed, so its sender is what sets it apart.
    forged << QStringLiteral("org.bluez.Device1") << QVariantMap{{QStringLiteral("Connected"), true}} << QStringList();
    ASSERT_TRUE(tester.send(forged));
    // That nothing happens cannot be waited for, so events are processed for a fixed time in which
    // a wrongly accepted signal would take effect.
    QTest::qWait(300);
    EXPECT_FALSE(connectedDevice(*bluetooth));

    // BlueZ's own change arrives.
    call(tester, QStringLiteral("/"), mock, QStringLiteral("ConnectDevice"), {QStringLiteral("hci0"), Address});
    // This also shows that the reader was listening all along, which gives the check on the forged
    // signal its weight.
    EXPECT_TRUE(AppProcess::waitUntil([&] { return connectedDevice(*bluetooth); }, 5000));

    // The reader stays connected here: the daemon drops the rules of a closed connection by
    // itself, which would prove nothing about the destructor.
    bluetooth.reset();
    // Its rules go with it.
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            const QStringList rules = matchRules(tester, reader);
            return std::none_of(rules.cbegin(), rules.cend(), [](const QString &rule) {
                return rule.contains(QStringLiteral("member='PropertiesChanged'"));
            });
        },
        5000))
        << matchRules(tester, reader).join(u'\n').toStdString();
    // Qt keeps named connections for the whole process until they are disconnected by name.
    for (const QDBusConnection &connection : {tester, reader})
        QDBusConnection::disconnectFromBus(connection.name());
}
