#include "DesktopHostAppTest.h"
#include "TestSupport/App/ControlSession.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusMetaType>
#include <QtDBus/QDBusVariant>

#include <gtest/gtest.h>

#include <csignal>

// Battery, backlight and Bluetooth of the built program on the desktop host, from the UPower,
// BlueZ and logind stand-ins that scripts/test starts on the private system bus and a backlight
// tree of the test's own, checked from outside through the control server.

namespace {

const QString UPowerService = QStringLiteral("org.freedesktop.UPower");
const QString UPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString DisplayDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString BluezService = QStringLiteral("org.bluez");
const QString MockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
// BlueZ addresses the device in this colon form, while the program's battery id for it is expected
// without the colons.
const QString HeadphonesAddress = QStringLiteral("11:22:33:44:55:66");

class LinuxPowerAppTest : public DesktopHostAppTest
{
protected:
    void TearDown() override
    {
        m_session.reset();
        // The state check also guards the kill: processId() is 0 for a process that isn't running,
        // and kill with pid 0 would signal the test's own process group.
        if (m_mock.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_mock.processId()), SIGTERM);
            m_mock.waitForFinished(5000);
        }
        // Without peers there is no bus to restore anything on, and call() would dereference a
        // null m_peers.
        if (!m_peers)
            return;
        // The stand-ins are shared by every test: leave them as scripts/test made them.
        if (m_addedAdapter)
            call(BluezService, QStringLiteral("/"), QStringLiteral("org.bluez.Mock"),
                 QStringLiteral("RemoveAdapterWithDevices"), {QStringLiteral("hci0")});
        if (m_changedBattery) {
            // UPower declares Type as an unsigned 32-bit value, so the cast matters: a plain int
            // would be sent with a different D-Bus type.
            setUPower(DisplayDevicePath, QStringLiteral("org.freedesktop.UPower.Device"), QStringLiteral("Type"),
                      quint32(0));
            setUPower(DisplayDevicePath, QStringLiteral("org.freedesktop.UPower.Device"), QStringLiteral("IsPresent"),
                      false);
            setUPower(UPowerPath, UPowerService, QStringLiteral("OnBattery"), false);
        }
        DesktopHostAppTest::TearDown();
    }

    // Starts the program on the desktop host, the private-integrations switch as the file's default
    // leaves it: this host reads public services only, which never wait for it.
    void startApp(const QString &systemBus = DesktopPeers::systemAddress(), const QString &backlightRoot = {})
    {
        ASSERT_TRUE(
            startOnDesktopHost({DesktopPeers::sessionAddress(), systemBus}, {}, [&](QProcessEnvironment &environment) {
                // The variable is set only when a test names a tree; otherwise the environment is
                // passed on without it.
                if (!backlightRoot.isEmpty())
                    environment.insert(QStringLiteral("TESSARYN_BACKLIGHT_ROOT"), backlightRoot);
            }));
    }

    // Blocks for up to 5 seconds. An error reply or a timeout is recorded as a test failure but
    // doesn't stop the test, and the error message is still returned, so a caller that reads the
    // reply's arguments has to allow for there being none.
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = m_peers->system().call(message, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << method.toStdString() << ": " << reply.errorMessage().toStdString();
        return reply;
    }
    void setUPower(const QString &path, const QString &interface, const QString &name, const QVariant &value)
    {
        // Properties.Set expects its third argument to be a D-Bus variant. The QDBusVariant
        // wrapper makes it one; without it the bare double or bool would go out and the signature
        // wouldn't match.
        call(UPowerService, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"),
             {interface, name, QVariant::fromValue(QDBusVariant(value))});
    }
    // The display device of a laptop battery at `percent`, charging or discharging.
    void setBattery(double percent, bool charging)
    {
        // Set before the first write, so TearDown restores the device even if one of the writes
        // below fails.
        m_changedBattery = true;
        const QString device = QStringLiteral("org.freedesktop.UPower.Device");
        setUPower(DisplayDevicePath, device, QStringLiteral("Type"), quint32(2));
        setUPower(DisplayDevicePath, device, QStringLiteral("IsPresent"), true);
        setUPower(DisplayDevicePath, device, QStringLiteral("Percentage"), percent);
        setUPower(DisplayDevicePath, device, QStringLiteral("State"), quint32(charging ? 1 : 2));
        // OnBattery belongs to the UPower daemon object, not to the display device. These are five
        // separate writes, so the program can briefly see a mix of old and new values; tests wait
        // for the final combination instead of reading once.
        setUPower(UPowerPath, UPowerService, QStringLiteral("OnBattery"), !charging);
    }

    QJsonObject system() { return m_session->state().value(QStringLiteral("system")).toObject(); }
    // An area with no message gives an empty string.
    QString capability(const QString &area)
    {
        return system().value(QStringLiteral("capabilityMessages")).toObject().value(area).toString();
    }
    QJsonObject hud() { return m_session->state().value(QStringLiteral("hud")).toObject(); }
    // Title and subtitle are compared within one snapshot, so the title of one HUD can't be
    // matched with the subtitle of the next.
    bool waitForHUD(const QString &title, const QString &subtitle)
    {
        return AppProcess::waitUntil(
            [&] {
                const QJsonObject shown = hud();
                return shown.value(QStringLiteral("title")).toString() == title
                    && shown.value(QStringLiteral("subtitle")).toString() == subtitle;
            },
            10000);
    }
    // The condition gets a freshly fetched state on each try, for up to 15 seconds.
    bool waitForSystem(const std::function<bool(const QJsonObject &)> &condition)
    {
        return AppProcess::waitUntil([&] { return condition(system()); }, 15000);
    }
    // Streamed after an assertion, this runs only when the assertion has failed, so it shows the
    // state at that moment and not the one from before the wait.
    std::string dump() { return QJsonDocument(system()).toJson().toStdString(); }

    // The SetBrightness calls logind's stand-in recorded, each as its three arguments.
    QList<QVariantList> brightnessCalls()
    {
        const QDBusMessage reply = call(
            QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1/session/") + DesktopPeers::logindSession(), MockInterface,
            QStringLiteral("GetMethodCalls"), {QStringLiteral("SetBrightness")});
        QList<QVariantList> calls;
        // After a failed call the reply has no list to read; call() has already recorded the
        // failure.
        if (reply.arguments().isEmpty())
            return calls;
        // Const is needed here: on a non-const QDBusArgument, beginStructure and endStructure pick
        // the overloads that write.
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            // The timestamp isn't used, but it is the first field of each recorded call and has to
            // be read to reach the arguments behind it.
            qulonglong time = 0;
            QVariantList arguments;
            list.beginStructure();
            list >> time >> arguments;
            list.endStructure();
            // Arguments that are still wrapped as D-Bus variants are unwrapped, so a test can
            // compare the list with plain values such as quint32(3).
            for (QVariant &argument : arguments) {
                if (argument.metaType() == QMetaType::fromType<QDBusVariant>())
                    argument = argument.value<QDBusVariant>().variant();
            }
            calls.append(arguments);
        }
        list.endArray();
        return calls;
    }

    QProcess m_mock;
    bool m_addedAdapter = false;
    bool m_changedBattery = false;
};

// Truncating keeps digits of a longer old value from surviving behind a shorter new one. The data
// is flushed when the file object is destroyed on return, so the program can read it once this
// function is done. A failed assertion ends only this helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

} // namespace

TEST_F(LinuxPowerAppTest, UPowersBatteryAndPowerSourceReachTheStateAndRaiseThePowerHUDs)
{
    // Set before the program starts, so this part checks the initial read and the later changes
    // check the signals. 57.4 is expected as 57.
    setBattery(57.4, false);
    startApp();
    ASSERT_TRUE(waitForSystem([](const QJsonObject &s) {
        return s.value(QStringLiteral("hasBattery")).toBool()
            && s.value(QStringLiteral("batteryPercent")).toInt() == 57;
    })) << dump();
    EXPECT_TRUE(system().value(QStringLiteral("batteryAvailable")).toBool());
    EXPECT_FALSE(system().value(QStringLiteral("isOnACPower")).toBool());
    EXPECT_FALSE(system().value(QStringLiteral("isCharging")).toBool());
    const QJsonObject power = service(QStringLiteral("power"));
    EXPECT_EQ(power.value(QStringLiteral("backend")).toString(), QStringLiteral("upower"));
    EXPECT_TRUE(power.value(QStringLiteral("live")).toBool());

    // Plugged in: the signals alone carry it to the panel, with the Part's HUD.
    setBattery(57.4, true);
    // Both fields are awaited together because they come from different UPower objects: isCharging
    // from the device's State, isOnACPower from the daemon's OnBattery.
    EXPECT_TRUE(waitForSystem([](const QJsonObject &s) {
        return s.value(QStringLiteral("isCharging")).toBool() && s.value(QStringLiteral("isOnACPower")).toBool();
    })) << dump();
    EXPECT_TRUE(waitForHUD(QStringLiteral("Charging"), QStringLiteral("57%")))
        << QJsonDocument(hud()).toJson().toStdString();

    setUPower(DisplayDevicePath, QStringLiteral("org.freedesktop.UPower.Device"), QStringLiteral("Percentage"), 63.5);
    // 63.5 has to become 64, which tells rounding from cutting off the fraction; 57.4 alone would
    // give 57 either way.
    EXPECT_TRUE(waitForSystem([](const QJsonObject &s) {
        return s.value(QStringLiteral("batteryPercent")).toInt() == 64;
    })) << dump();

    // Unplugged again.
    setBattery(63.5, false);
    EXPECT_TRUE(waitForHUD(QStringLiteral("On battery"), QStringLiteral("64%")))
        << QJsonDocument(hud()).toJson().toStdString();
    EXPECT_FALSE(system().value(QStringLiteral("isOnACPower")).toBool());
}

TEST_F(LinuxPowerAppTest, ABluezDeviceConnectsWithItsBatteryAndDisconnects)
{
    const QString root = QStringLiteral("/");
    call(BluezService, root, QStringLiteral("org.bluez.Mock"), QStringLiteral("AddAdapter"),
         {QStringLiteral("hci0"), QStringLiteral("tester")});
    m_addedAdapter = true;
    const QDBusMessage added = call(BluezService, root, QStringLiteral("org.bluez.Mock"), QStringLiteral("AddDevice"),
                                    {QStringLiteral("hci0"), HeadphonesAddress, QStringLiteral("Headphones")});
    // The reply carries the new device's object path, which the battery calls below need as their
    // target.
    ASSERT_EQ(added.arguments().size(), 1);
    const QString device = added.arguments().constFirst().toString();
    // The battery is in place before the device connects. BlueZ gives Percentage as a single byte,
    // hence uchar and not int.
    call(BluezService, device, MockInterface, QStringLiteral("AddProperties"),
         {QStringLiteral("org.bluez.Battery1"),
          QVariant::fromValue(QVariantMap{{QStringLiteral("Percentage"), QVariant::fromValue(uchar(73))}})});

    startApp();
    ASSERT_TRUE(waitForSystem([](const QJsonObject &s) {
        return s.value(QStringLiteral("bluetoothAuthorization")).toString() == QStringLiteral("authorized")
            && s.value(QStringLiteral("bluetoothAvailable")).toBool();
    })) << dump();
    // The device is known to BlueZ at this point but not connected, so it must not be listed yet.
    EXPECT_TRUE(system().value(QStringLiteral("bluetoothDevices")).toArray().isEmpty());
    EXPECT_EQ(service(QStringLiteral("bluetooth")).value(QStringLiteral("detail")).toString(), QStringLiteral("hci0"));

    call(BluezService, root, QStringLiteral("org.bluez.Mock"), QStringLiteral("ConnectDevice"),
         {QStringLiteral("hci0"), HeadphonesAddress});
    ASSERT_TRUE(waitForSystem([](const QJsonObject &s) {
        return s.value(QStringLiteral("bluetoothDevices")).toArray() == QJsonArray{QStringLiteral("Headphones")};
    })) << dump();
    EXPECT_TRUE(waitForHUD(QStringLiteral("Headphones"), QStringLiteral("Connected")))
        << QJsonDocument(hud()).toJson().toStdString();
    const QJsonArray batteries = system().value(QStringLiteral("accessoryBatteries")).toArray();
    ASSERT_EQ(batteries.size(), 1) << dump();
    const QJsonObject battery = batteries.first().toObject();
    // The address 11:22:33:44:55:66 with its colons removed.
    EXPECT_EQ(battery.value(QStringLiteral("id")).toString(), QStringLiteral("112233445566"));
    EXPECT_EQ(battery.value(QStringLiteral("label")).toString(), QStringLiteral("Headphones"));
    // The default of -1 keeps a missing percentage from passing as a real number.
    EXPECT_EQ(battery.value(QStringLiteral("percentage")).toInt(-1), 73);

    // A change BlueZ signals reaches the panel at once, without waiting for a poll.
    call(BluezService, device, MockInterface, QStringLiteral("UpdateProperties"),
         {QStringLiteral("org.bluez.Battery1"),
          QVariant::fromValue(QVariantMap{{QStringLiteral("Percentage"), QVariant::fromValue(uchar(41))}})});
    // The limit of 2 seconds is deliberately tighter than the 10 and 15 seconds of the other
    // waits, since a longer one could let a slow update pass.
    EXPECT_TRUE(AppProcess::waitUntil(
        [&] {
            const QJsonArray now = system().value(QStringLiteral("accessoryBatteries")).toArray();
            return now.size() == 1 && now.first().toObject().value(QStringLiteral("percentage")).toInt(-1) == 41;
        },
        2000))
        << dump();

    call(BluezService, root, QStringLiteral("org.bluez.Mock"), QStringLiteral("DisconnectDevice"),
         {QStringLiteral("hci0"), HeadphonesAddress});
    EXPECT_TRUE(waitForSystem([](const QJsonObject &s) {
        return s.value(QStringLiteral("bluetoothDevices")).toArray().isEmpty()
            && s.value(QStringLiteral("accessoryBatteries")).toArray().isEmpty();
    })) << dump();
    EXPECT_TRUE(waitForHUD(QStringLiteral("Headphones"), QStringLiteral("Disconnected")))
        << QJsonDocument(hud()).toJson().toStdString();
}

TEST_F(LinuxPowerAppTest, TheBacklightIsReadFromItsTreeAndWrittenThroughLogind)
{
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    // A laptop's firmware and raw interfaces of one panel: the firmware one is used.
    for (const auto &[name, type, maximum, level] : {std::tuple("acpi_video0", "firmware", "15\n", "9\n"),
                                                     std::tuple("intel_backlight", "raw", "1000\n", "500\n")}) {
        const QString folder = tree.filePath(QLatin1StringView(name));
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(folder + QStringLiteral("/type"), type);
        writeFile(folder + QStringLiteral("/max_brightness"), maximum);
        writeFile(folder + QStringLiteral("/brightness"), level);
    }
    const int callsBefore = int(brightnessCalls().size());
    startApp(DesktopPeers::systemAddress(), tree.path());
    ASSERT_TRUE(waitForSystem([](const QJsonObject &s) {
        return s.value(QStringLiteral("brightnessAvailable")).toBool()
            && s.value(QStringLiteral("canSetBrightness")).toBool();
    })) << dump();
    // The value shows which interface was read: 9 of 15 is 0.6, while the raw one would give 500
    // of 1000, or 0.5.
    EXPECT_NEAR(system().value(QStringLiteral("brightness")).toDouble(), 0.6, 1e-6);
    EXPECT_EQ(service(QStringLiteral("brightness")).value(QStringLiteral("detail")).toString(),
              QStringLiteral("acpi_video0"));

    const auto written = m_session->command(QStringLiteral("system.brightness"), {{QStringLiteral("value"), 0.2}});
    EXPECT_EQ(written.status, 200) << written.describe();
    ASSERT_TRUE(AppProcess::waitUntil([&] { return brightnessCalls().size() > callsBefore; }, 10000));
    // The requested 0.2 of a maximum of 15 is level 3, sent with the subsystem and the device
    // name. Only the last recorded call is compared.
    EXPECT_EQ(brightnessCalls().constLast(),
              (QVariantList{QStringLiteral("backlight"), QStringLiteral("acpi_video0"), quint32(3)}));

    // What the kernel then reports is read at the next tick.
    writeFile(tree.filePath(QStringLiteral("acpi_video0/brightness")), "3\n");
    // 3 of 15 is 0.2 again, this time read back from the file the test wrote.
    EXPECT_TRUE(waitForSystem([](const QJsonObject &s) {
        return std::abs(s.value(QStringLiteral("brightness")).toDouble() - 0.2) < 1e-6;
    })) << dump();

    // A level the kernel would never write is no level.
    writeFile(tree.filePath(QStringLiteral("acpi_video0/brightness")), "16\n");
    // 16 lies above the maximum of 15. The brightness has to become unavailable, not be capped at
    // full.
    EXPECT_TRUE(waitForSystem([](const QJsonObject &s) {
        return !s.value(QStringLiteral("brightnessAvailable")).toBool();
    })) << dump();
    EXPECT_TRUE(m_session->process().isRunning());
}

TEST_F(LinuxPowerAppTest, WithoutUPowerOrBluezThePartsUnavailableTextsShowAndBluezIsTakenUpWhenItComes)
{
    DesktopPeers::Bus *bus = m_peers->startBus();
    ASSERT_NE(bus, nullptr);
    QTemporaryDir emptyTree;
    startApp(bus->address, emptyTree.path());
    // Once the Bluetooth text is there, the checks below read the other texts without waiting
    // again.
    ASSERT_TRUE(waitForSystem([](const QJsonObject &s) {
        return s.value(QStringLiteral("capabilityMessages")).toObject().contains(QStringLiteral("bluetooth"));
    })) << dump();
    EXPECT_EQ(capability(QStringLiteral("battery")), QStringLiteral("This computer has no internal battery."));
    EXPECT_FALSE(system().value(QStringLiteral("hasBattery")).toBool());
    EXPECT_EQ(capability(QStringLiteral("bluetooth")),
              QStringLiteral("Full device monitoring needs existing Bluetooth permission. Active Bluetooth audio "
                             "output is available without a permission prompt."));
    EXPECT_EQ(system().value(QStringLiteral("bluetoothAuthorization")).toString(), QStringLiteral("notDetermined"));
    EXPECT_EQ(capability(QStringLiteral("brightness")),
              QStringLiteral("No active display supports brightness control. External DDC displays are not "
                             "supported."));
    EXPECT_FALSE(service(QStringLiteral("power")).value(QStringLiteral("live")).toBool());
    EXPECT_FALSE(service(QStringLiteral("bluetooth")).value(QStringLiteral("live")).toBool());
    EXPECT_FALSE(service(QStringLiteral("brightness")).value(QStringLiteral("live")).toBool());

    // BlueZ starts later: it is read at once, without waiting for a wake or a permission request.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus->address);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    m_mock.setProcessEnvironment(environment);
    m_mock.setProcessChannelMode(QProcess::MergedChannels);
    // With the channels merged, this discards error output too, which would otherwise pile up
    // unread in QProcess.
    m_mock.setStandardOutputFile(QProcess::nullDevice());
    m_mock.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                  QStringLiteral("--template"), QStringLiteral("bluez5")});
    // This only confirms that the process has started. Its service may appear on the bus later,
    // which the wait below covers.
    ASSERT_TRUE(m_mock.waitForStarted(5000));
    EXPECT_TRUE(waitForSystem([](const QJsonObject &s) {
        return s.value(QStringLiteral("bluetoothAvailable")).toBool()
            && s.value(QStringLiteral("bluetoothAuthorization")).toString() == QStringLiteral("authorized");
    })) << dump();
    EXPECT_TRUE(service(QStringLiteral("bluetooth")).value(QStringLiteral("live")).toBool());

    // And when it goes, the panel says so again.
    ::kill(pid_t(m_mock.processId()), SIGTERM);
    // Waiting here also collects the exit, so TearDown finds the process not running and sends no
    // second signal.
    m_mock.waitForFinished(5000);
    EXPECT_TRUE(waitForSystem([](const QJsonObject &s) {
        return !s.value(QStringLiteral("bluetoothAvailable")).toBool();
    })) << dump();
    EXPECT_TRUE(m_session->process().isRunning());
    m_peers->killBus(bus);
}
