/*
 * Tests how SystemController reads batteries, brightness, Bluetooth, accessory batteries and Focus
 * from simulated hardware, and what it reports about them. Each test sets up the simulated host,
 * creates and starts a controller, then changes the host and moves a virtual clock so that
 * notifications, delayed reads and polls take effect. Results are read from the snapshot, its
 * per-area messages, the last error, the running polling timers and the collected HUDs.
 * Controllers and host keep their state through a test, so many later expectations depend on the
 * steps before them.
 */
#include "Platform/PowerSources.h"
#include "Platform/Simulated/SimulatedAccessoryBatteries.h"
#include "Platform/Simulated/SimulatedBluetooth.h"
#include "Platform/Simulated/SimulatedDisplayBrightness.h"
#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedFocusStatus.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedPowerSources.h"
#include "Platform/Simulated/SimulatedWorkspace.h"
#include "Services/System/SystemController.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Result = SystemController::OperationResult;

// Power sources given as plain values, to try what the simulated battery cannot describe.
class ListedPowerSources final : public PowerSources
{
public:
    // Returns the list as it stands at the time of the call, so assigning `listed` is enough to
    // prepare the next refresh.
    std::optional<PowerStatus> status() const override { return listed; }
    // Claims that changes are announced although none ever are, so the test has to call refresh()
    // for each new list.
    bool canNotify() const override { return true; }

    // No value stands for a failed read. An empty list is different: it is a successful read of a
    // computer without a battery.
    std::optional<PowerStatus> listed;
};

// Builds a present internal battery whose state follows its power supply: not charging on external
// power, discharging without it. Tests that need a charging battery, another kind of source or an
// absent one change the result afterwards. No percentage means the charge is not known.
PowerSource battery(std::optional<double> percent, bool onExternalPower = true)
{
    PowerSource source;
    source.kind = PowerSource::Kind::internalBattery;
    source.percent = percent;
    source.state = onExternalPower ? PowerSource::State::notCharging : PowerSource::State::discharging;
    source.onExternalPower = onExternalPower;
    return source;
}

// The second value says what powers the computer as a whole and may be left unsaid. It is separate
// from the one inside each source, so a case can make the two disagree.
PowerStatus listing(QList<PowerSource> sources, std::optional<bool> onExternalPower = std::nullopt)
{
    return PowerStatus{std::move(sources), onExternalPower};
}

// Every display gets the same frame, since these tests tell displays apart by number, name and the
// built-in flag.
DisplayDescription display(quint32 id, const QString &name, bool builtIn)
{
    DisplayDescription d;
    d.id = id;
    d.name = name;
    d.isBuiltIn = builtIn;
    d.frame = QRectF(0, 0, 1440, 900);
    d.visibleFrame = d.frame;
    return d;
}

// Holds both usage texts that a request for access is checked against. Passing an empty bundle
// instead leads to the refusals for missing texts.
BundleInfo bundleWithUsage()
{
    return BundleInfo(QVariantMap{
        {QStringLiteral("NSBluetoothAlwaysUsageDescription"), QStringLiteral("Shows connected devices.")},
        {QStringLiteral("NSFocusStatusUsageDescription"), QStringLiteral("Shows when a Focus is on.")},
    });
}

class SystemSourcesTest : public ::testing::Test
{
protected:
    SystemSourcesTest()
    {
        host.displays().setScreens({display(1, QStringLiteral("Built-in Retina Display"), true)}, 1);
    }

    // Replaces the current controller. The new one is built before the old one is destroyed, and
    // the simulated host, the clock and the collected HUDs carry over. The new controller is not
    // started, so a test can still look at it while stopped.
    SystemController &make(BundleInfo bundle = bundleWithUsage(), std::optional<Platform> platform = std::nullopt)
    {
        system = std::make_unique<SystemController>(time, time, platform.value_or(host.platform()), std::move(bundle));
        system->onHUD = [this](const HUD &hud) { huds.append(hud); };
        return *system;
    }
    const SystemState &state() const { return system->state(); }
    // Gives an empty string when an area has no message, so a comparison with {} means that
    // nothing is wrong or noteworthy there.
    QString message(const QString &area) const { return state().capabilityMessages.value(area); }
    // Joins title and subtitle with a bar and leaves the bar out when there is no subtitle:
    // "Mouse|Connected", but plain "Do Not Disturb on".
    QStringList titles() const
    {
        QStringList out;
        for (const HUD &hud : huds)
            out.append(hud.title + (hud.subtitle.isEmpty() ? QString() : u'|' + hud.subtitle));
        return out;
    }
    // Starts from the current state, so settings such as refused notifications survive a change of
    // devices or permission. In these tests 3 reads back as available and 2 as "denied".
    void setBluetooth(int authorization, QList<SimulatedBluetooth::DeviceSpec> devices)
    {
        SimulatedBluetooth::State next = host.bluetooth().state();
        next.authorization = authorization;
        next.devices = std::move(devices);
        host.bluetooth().setState(next);
    }

    VirtualTime time;
    // Runs on the same clock as the controller and is declared before it, so host and clock
    // outlive the controller that observes them.
    SimulatedHost host{time};
    std::unique_ptr<SystemController> system;
    QList<HUD> huds;
};

// A null address or name becomes a missing value and not an empty string, which is how a device
// that reports neither is described.
SimulatedBluetooth::DeviceSpec device(const char *address, const char *name, bool connected = true)
{
    return {address ? std::optional<QString>(QString::fromLatin1(address)) : std::nullopt,
            name ? std::optional<QString>(QString::fromLatin1(name)) : std::nullopt, connected};
}

} // namespace

// --- Battery

TEST_F(SystemSourcesTest, BatteryReadings)
{
    ListedPowerSources power;
    Platform platform = host.platform();
    platform.power = &power;
    make({}, platform);

    // At 50% this source could pass for a battery; only its kind rules it out. The absent one
    // below is an internal battery at 10% and is ruled out by its presence flag.
    PowerSource ups = battery(50);
    ups.kind = PowerSource::Kind::other;
    PowerSource absent = battery(10);
    absent.isPresent = false;
    // A level of 64.5 rounds up to the 65 that the cases expect.
    PowerSource charging = battery(64.5);
    charging.state = PowerSource::State::charging;
    charging.timeToFull = std::chrono::minutes(40);
    struct Case
    {
        const char *name;
        std::optional<PowerStatus> status;
        bool available;
        bool hasBattery;
        int percent;
        bool ac;
        bool charging;
        QString message;
    };
    const QString noBattery = QStringLiteral("This computer has no internal battery.");
    // The order matters, because one controller reads all cases in turn. "No charge known" expects
    // 65, which is what the charging case before it left behind. Levels are rounded and held
    // between 0 and 100, so 105 gives 100 and -3 gives 0. Where the battery and the computer
    // disagree about external power, the battery's own answer counts; the computer's is used when
    // there is no battery.
    const std::vector<Case> cases{
        {"86.42 rounds down", listing({battery(86.42)}), true, true, 86, true, false, {}},
        {"86.5 rounds up", listing({battery(86.5)}), true, true, 87, true, false, {}},
        {"above full", listing({battery(105)}), true, true, 100, true, false, {}},
        {"charging, with a time to full", listing({charging}), true, true, 65, true, true, {}},
        {"no charge known", listing({battery(std::nullopt)}), false, true, 65, true, false,
         QStringLiteral("Battery capacity is not available yet.")},
        {"below empty", listing({battery(-3)}), true, true, 0, true, false, {}},
        {"not a number", listing({battery(std::nan(""))}), true, true, 0, true, false, {}},
        {"a UPS and an absent battery first",
         listing({ups, absent, battery(50, false)}, true),
         true,
         true,
         50,
         false,
         false,
         {}},
        {"the battery's own state wins", listing({battery(40)}, false), true, true, 40, true, false, {}},
        {"a desktop", listing({ups}, true), true, false, 0, true, false, noBattery},
        {"a desktop that does not say what powers it", listing({}), true, false, 0, false, false, noBattery},
        {"nothing readable", std::nullopt, false, false, 0, false, false,
         QStringLiteral("Power source information is unavailable.")},
    };
    system->start(false);
    for (const Case &c : cases) {
        // Each status replaces the previous one before the refresh, within a single run, so values
        // that a failed read keeps can be seen.
        power.listed = c.status;
        system->refresh();
        EXPECT_EQ(state().batteryAvailable, c.available) << c.name;
        EXPECT_EQ(state().hasBattery, c.hasBattery) << c.name;
        EXPECT_EQ(state().batteryPercent, c.percent) << c.name;
        EXPECT_EQ(state().isOnACPower, c.ac) << c.name;
        EXPECT_EQ(state().isCharging, c.charging) << c.name;
        EXPECT_EQ(message(QStringLiteral("battery")), c.message) << c.name;
    }
    // Left by the last case, where nothing could be read. A later successful read clears it, even
    // one that finds no battery.
    EXPECT_EQ(system->lastError(), QStringLiteral("The power service could not read power source information."));
    power.listed = listing({});
    system->refresh();
    EXPECT_FALSE(system->lastError().has_value());
}

TEST_F(SystemSourcesTest, UnpluggingAndRunningLowRaiseBatteryHUDs)
{
    // Scenarios are applied on top of each other: the next one names only charging and power, and
    // the HUD after it still says 80%.
    host.applyScenario(R"({"battery": {"hasBattery": true, "percent": 80, "isCharging": true, "isOnACPower": true}})");
    make().start(false);
    EXPECT_FALSE(system->pollingTimers().contains(QStringLiteral("battery"))) << "the power source announces changes";

    host.applyScenario(R"({"battery": {"isCharging": false, "isOnACPower": false}})");
    // No refresh is called, so the new state arrives through the power source's announcement and
    // the short delay after it.
    time.advance(100ms);
    ASSERT_EQ(huds.size(), 1);
    EXPECT_EQ(huds.last().title, QStringLiteral("On battery"));
    EXPECT_EQ(huds.last().symbol, QStringLiteral("battery.100percent"));
    EXPECT_EQ(huds.last().subtitle, QStringLiteral("80%"));

    // Falling from 80 to 21 crosses no threshold and adds no HUD. The step from 21 to 19 crosses
    // 20, which accounts for the total of two.
    host.applyScenario(R"({"battery": {"percent": 21}})");
    time.advance(100ms);
    host.applyScenario(R"({"battery": {"percent": 19}})");
    time.advance(100ms);
    EXPECT_EQ(titles().last(), QStringLiteral("Low battery|19% remaining"));
    EXPECT_EQ(huds.size(), 2);

    // Without change notifications the battery is polled every 30 seconds.
    host.applyScenario(R"({"battery": {"notifications": false}})");
    // The run is restarted so that the controller starts with a source that can no longer announce
    // changes and takes up polling.
    system->stop();
    system->start(false);
    EXPECT_EQ(system->pollingTimers().value(QStringLiteral("battery")), 30.0);
    host.applyScenario(R"({"battery": {"isOnACPower": true, "isCharging": true}})");
    // The poll is due at 30 seconds: at 29 the old state must still show, and at 31 the new one
    // must have been read.
    time.advance(29s);
    EXPECT_FALSE(state().isCharging);
    time.advance(2s);
    EXPECT_TRUE(state().isCharging);
    EXPECT_EQ(titles().last(), QStringLiteral("Charging|19%"));
}

// --- Brightness

TEST_F(SystemSourcesTest, BrightnessNeedsThePrivateIntegrationsAndTheInterface)
{
    make().start(false);
    EXPECT_EQ(message(QStringLiteral("brightness")),
              QStringLiteral("Brightness control requires the private integrations setting."));
    EXPECT_FALSE(state().brightnessAvailable);
    EXPECT_FALSE(system->pollingTimers().contains(QStringLiteral("brightness")));
    EXPECT_FALSE(system->pollingTimers().contains(QStringLiteral("accessoryBattery")));
    // The refusal comes back as the operation's result, with the missing setting as its reason,
    // and no display has to be tried.
    EXPECT_EQ(system->writeBrightness(0.5, 0),
              Result::refused(QStringLiteral("Brightness control requires private integrations.")));

    host.applyScenario(R"({"brightness": {"interface": "missing"}})");
    // The setting is on now, so the message names the missing interface as the cause. Without an
    // interface there is nothing to poll either.
    system->start(true);
    EXPECT_EQ(message(QStringLiteral("brightness")),
              QStringLiteral("Display brightness control is unavailable on this system."));
    EXPECT_FALSE(system->pollingTimers().contains(QStringLiteral("brightness")));
}

TEST_F(SystemSourcesTest, BrightnessPicksItsDisplayInOrder)
{
    // Listed against the expected order on purpose: the built-in displays 5 and 3 come last and
    // the main display is 7. Picking the first in the list would give 9.
    host.displays().setScreens({display(9, QStringLiteral("Other"), false), display(7, QStringLiteral("Main"), false),
                                display(5, QStringLiteral("Built-in B"), true),
                                display(3, QStringLiteral("Built-in A"), true)},
                               7);
    SimulatedDisplayBrightness::State levels;
    // Display 3 would win as the lower-numbered built-in one, but its level is not a number, so
    // the choice moves on to 5.
    levels.levels = {{9, 0.9}, {7, 0.7}, {5, 0.5}, {3, std::nan("")}};
    host.brightness().setState(levels);
    make().start(true);
    EXPECT_EQ(state().brightnessDisplayID, 5u) << "built-in first, lower number first; a NaN level is skipped";
    EXPECT_EQ(state().brightnessDisplayName, QStringLiteral("Built-in B"));

    // With no level from either built-in display the main one is next, and its reading of 1.3 is
    // held to 1.0.
    levels.levels = {{9, 0.9}, {7, 1.3}, {5, std::nullopt}, {3, std::nullopt}};
    host.brightness().setState(levels);
    system->refresh();
    EXPECT_EQ(state().brightnessDisplayID, 7u) << "then the main display";
    EXPECT_DOUBLE_EQ(state().brightness, 1.0);
    EXPECT_TRUE(state().canSetBrightness);
    EXPECT_FALSE(state().capabilityMessages.contains(QStringLiteral("brightness")));
    EXPECT_EQ(system->pollingTimers().value(QStringLiteral("brightness")), 2.0);

    // No display gives a level, so the name is emptied and polling slows from every 2 seconds to
    // every 15, which still notices a display that becomes readable.
    levels.levels = {{9, std::nullopt}, {7, std::nullopt}, {5, std::nullopt}, {3, std::nullopt}};
    host.brightness().setState(levels);
    system->refresh();
    EXPECT_FALSE(state().brightnessAvailable);
    EXPECT_TRUE(state().brightnessDisplayName.isEmpty());
    EXPECT_EQ(message(QStringLiteral("brightness")),
              QStringLiteral("No active display supports brightness control. External DDC displays are not "
                             "supported."));
    EXPECT_EQ(system->pollingTimers().value(QStringLiteral("brightness")), 15.0);

    // A non-zero status makes the listing itself fail. That is reported as an error, unlike a list
    // in which no display supports brightness.
    levels.listStatus = 1;
    host.brightness().setState(levels);
    system->refresh();
    EXPECT_EQ(system->lastError(), QStringLiteral("CoreGraphics could not list active displays."));
}

TEST_F(SystemSourcesTest, BrightnessWrites)
{
    make().start(true);
    ASSERT_TRUE(state().brightnessAvailable);
    EXPECT_DOUBLE_EQ(state().brightness, SimulatedDisplayBrightness::BuiltInLevel);

    // The first argument is an absolute level, and 1.7 is held to 1.0. The snapshot is already
    // updated when the call returns, without a poll.
    EXPECT_EQ(system->writeBrightness(1.7, 0), Result::succeeded());
    EXPECT_DOUBLE_EQ(state().brightness, 1.0);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Brightness|Built-in Retina Display")});
    // Changes the level behind the controller's back, which still holds 1.0 in its snapshot.
    host.brightness().setState([&] {
        SimulatedDisplayBrightness::State s = host.brightness().state();
        s.levels[1] = 0.1;
        return s;
    }());
    // Without an absolute level the second argument is a step. From the display's real 0.1 it
    // gives -0.2, held to 0. Counting from the remembered 1.0 would have given 0.7.
    EXPECT_EQ(system->writeBrightness(std::nullopt, -0.3), Result::succeeded());
    EXPECT_DOUBLE_EQ(state().brightness, 0.0);

    // The optional third argument names the display the caller meant. The current one is 1, so the
    // request for 2 is turned down before anything is written.
    EXPECT_EQ(system->writeBrightness(0.5, 0, 2u),
              Result::refused(QStringLiteral("Brightness target changed. No write was submitted.")));
    EXPECT_EQ(system->writeBrightness(std::nan(""), 0),
              Result::refused(QStringLiteral("No active display exposes brightness control. External DDC displays are "
                                             "not supported.")));

    SimulatedDisplayBrightness::State failing = host.brightness().state();
    // With a matching target the write is submitted and fails, so the result is failed and not
    // refused, and the display's status appears in the text and in lastError().
    failing.writeStatus = 7;
    host.brightness().setState(failing);
    EXPECT_EQ(system->writeBrightness(0.5, 0, 1u),
              Result::failed(QStringLiteral("The display could not set brightness (7).")));
    EXPECT_EQ(system->lastError(), QStringLiteral("The display could not set brightness (7)."));
    // Every polling timer accounts for one pending entry, so the one left over is the re-read that
    // follows a write.
    EXPECT_EQ(time.pendingCount(), int(system->pollingTimers().size()) + 1) << "a settling re-read is scheduled";

    // An interface without its setter reads but refuses to write.
    host.applyScenario(R"({"brightness": {"interface": "readOnly"}})");
    // A new run is needed for the changed interface to be taken up. Reading still works
    // afterwards, so availability and the ability to set are separate facts in the snapshot.
    system->stop();
    system->start(true);
    EXPECT_TRUE(state().brightnessAvailable);
    EXPECT_FALSE(state().canSetBrightness);
    EXPECT_EQ(message(QStringLiteral("brightness")), QStringLiteral("This display exposes brightness reading only."));
    EXPECT_EQ(system->writeBrightness(0.5, 0),
              Result::refused(QStringLiteral("No active display exposes brightness control. External DDC displays are "
                                             "not supported.")));
}

TEST_F(SystemSourcesTest, SleepingScreensKeepTheLastBrightness)
{
    make().start(true);
    // Brightness polling ends together with the screens, and the explicit refresh below must not
    // read a level either.
    host.workspace().setScreensAsleep(true);
    EXPECT_FALSE(system->pollingTimers().contains(QStringLiteral("brightness")));
    SimulatedDisplayBrightness::State dimmer = host.brightness().state();
    dimmer.levels[1] = 0.2;
    host.brightness().setState(dimmer);
    system->refresh();
    EXPECT_DOUBLE_EQ(state().brightness, SimulatedDisplayBrightness::BuiltInLevel);
    EXPECT_TRUE(huds.isEmpty());
    host.workspace().setScreensAsleep(false);
    // Waking the screens schedules a read. Within 400 ms the snapshot has the level that was set
    // while they slept.
    time.advance(400ms);
    EXPECT_NEAR(state().brightness, 0.2, 1e-6);
}

TEST_F(SystemSourcesTest, TheBrightnessKeyWatcher)
{
    make().start(true);
    EXPECT_FALSE(state().brightnessKeysAvailable) << "without Input Monitoring nothing is asked or tapped";
    EXPECT_EQ(host.brightness().liveTaps(), 0);

    // Granted later, the watcher starts when the application is next activated.
    SimulatedDisplayBrightness::State granted = host.brightness().state();
    // The permission changes without any notice to the controller, so it takes the activation
    // below to look again.
    granted.inputMonitoring = true;
    host.brightness().setState(granted);
    host.workspace().setApplicationActive(true);
    EXPECT_TRUE(state().brightnessKeysAvailable);
    EXPECT_EQ(host.brightness().liveTaps(), 1);
    // Lets the read requested by the activation run first. Left pending, it would pick up the 0.3
    // set next and make a key release look as if it had caused a read.
    time.advance(100ms);

    granted.levels[1] = 0.3;
    host.brightness().setState(granted);
    // The second false marks a release. The full 100 ms that follow would have been enough for a
    // read after a press.
    host.brightness().pressBrightnessKey(false, false);
    time.advance(100ms);
    EXPECT_DOUBLE_EQ(state().brightness, SimulatedDisplayBrightness::BuiltInLevel) << "a key release reads nothing";
    host.brightness().pressBrightnessKey(false);
    // At 50 ms the old level must still stand; the next 50 ms pass the 80 ms at which the read is
    // due.
    time.advance(50ms);
    EXPECT_DOUBLE_EQ(state().brightness, SimulatedDisplayBrightness::BuiltInLevel);
    time.advance(50ms);
    EXPECT_NEAR(state().brightness, 0.3, 1e-6) << "read 80 ms after the key";

    host.brightness().disableTapsByTimeout();
    // Lets the tap be switched on again before the key is pressed, because a press on a disabled
    // tap would go unseen.
    time.runPending();
    granted.levels[1] = 0.4;
    host.brightness().setState(granted);
    host.brightness().pressBrightnessKey(true);
    time.advance(100ms);
    EXPECT_NEAR(state().brightness, 0.4, 1e-6) << "a tap the system switched off is switched back on";

    system->stop();
    EXPECT_EQ(host.brightness().liveTaps(), 0);
    // A tap that cannot join the event loop is released at once, not kept alive.
    granted.tapAttaches = false;
    host.brightness().setState(granted);
    system->start(true);
    EXPECT_EQ(host.brightness().liveTaps(), 0);
    EXPECT_FALSE(state().brightnessKeysAvailable);
}

// --- Bluetooth

TEST_F(SystemSourcesTest, BluetoothWithoutPermission)
{
    // A connected keyboard exists, so the empty device list below shows that devices are withheld
    // without permission.
    setBluetooth(2, {device("a4-83-e7-12-34-56", "Keyboard")});
    make().start(false);
    EXPECT_EQ(state().bluetoothAuthorization, QStringLiteral("denied"));
    EXPECT_FALSE(state().bluetoothAvailable);
    EXPECT_TRUE(state().bluetoothDevices.isEmpty());
    EXPECT_EQ(
        message(QStringLiteral("bluetooth")),
        QStringLiteral("Full device monitoring needs existing Bluetooth permission. Active Bluetooth audio output "
                       "is available without a permission prompt."));
    EXPECT_EQ(message(QStringLiteral("accessoryBattery")),
              QStringLiteral("Accessory battery reporting needs existing Bluetooth permission."));
    // Without permission the controller must not even register for device notifications.
    EXPECT_EQ(host.bluetooth().registrations(), 0);
    EXPECT_FALSE(system->lastError().has_value());
}

TEST_F(SystemSourcesTest, BluetoothDevicesComeAndGo)
{
    // Covers sorting and filtering together. Numbers inside names are compared as numbers, which
    // puts 9 before 10. Two trackpads with one name but different addresses both stay, while the
    // device without address and name and the disconnected speaker are left out.
    setBluetooth(3,
                 {device("k10", "Keyboard 10"), device("k9", "Keyboard 9"), device("t1", "Trackpad"),
                  device("t2", "Trackpad"), device(nullptr, nullptr), device("off", "Speaker", false)});
    make().start(false);
    EXPECT_TRUE(state().bluetoothAvailable);
    EXPECT_EQ(state().bluetoothDevices,
              (QStringList{QStringLiteral("Keyboard 9"), QStringLiteral("Keyboard 10"), QStringLiteral("Trackpad"),
                           QStringLiteral("Trackpad")}));
    // Bluetooth announces its changes here, so it gives no reason to run the timer that it shares
    // with Focus.
    EXPECT_FALSE(system->pollingTimers().contains(QStringLiteral("focusBluetooth")));

    // The device without a name is gone as well as the speaker being connected, yet one HUD is
    // expected, because a device that was not listed cannot disconnect.
    setBluetooth(3,
                 {device("k10", "Keyboard 10"), device("k9", "Keyboard 9"), device("t1", "Trackpad"),
                  device("t2", "Trackpad"), device("off", "Speaker", true)});
    time.advance(100ms);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Speaker|Connected")});
    setBluetooth(3,
                 {device("k9", "Keyboard 9"), device("t1", "Trackpad"), device("t2", "Trackpad"),
                  device("off", "Speaker", true)});
    time.advance(100ms);
    EXPECT_EQ(titles().last(), QStringLiteral("Keyboard 10|Disconnected"));

    // Revoking the permission empties the list without disconnect HUDs.
    const qsizetype raised = huds.size();
    // The same devices stay connected and only the permission changes. Reading the emptied list as
    // departures would raise a HUD for each of them.
    setBluetooth(2, host.bluetooth().state().devices);
    system->refresh();
    EXPECT_FALSE(state().bluetoothAvailable);
    EXPECT_EQ(huds.size(), raised);
    EXPECT_EQ(host.bluetooth().registrations(), 0);
}

TEST_F(SystemSourcesTest, RefusedBluetoothNotificationsArePolled)
{
    SimulatedBluetooth::State refusing;
    refusing.authorization = 3;
    refusing.notifications = false;
    host.bluetooth().setState(refusing);
    // Permission is granted but registration is refused, so the controller falls back to a poll
    // every 15 seconds.
    make().start(false);
    EXPECT_EQ(system->pollingTimers().value(QStringLiteral("focusBluetooth")), 15.0);
    setBluetooth(3, {device("m1", "Mouse")});
    // At 14 seconds the mouse must not be listed yet; two seconds later the poll at 15 has found
    // it and raised the usual HUD.
    time.advance(14s);
    EXPECT_TRUE(state().bluetoothDevices.isEmpty());
    time.advance(2s);
    EXPECT_EQ(state().bluetoothDevices, QStringList{QStringLiteral("Mouse")});
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Mouse|Connected")});
}

TEST_F(SystemSourcesTest, AskingForBluetoothAccess)
{
    // The bundle lacks the usage text as well, so the first error shows that a stopped controller
    // is reported before the text is checked.
    make({});
    system->requestBluetoothAccess();
    EXPECT_EQ(system->lastError(), QStringLiteral("System monitoring is stopped."));
    system->start(false);
    system->requestBluetoothAccess();
    EXPECT_EQ(system->lastError(),
              QStringLiteral("The app bundle needs NSBluetoothAlwaysUsageDescription before it "
                             "can request Bluetooth access."));

    make().start(false);
    system->requestBluetoothAccess();
    // The first request has not been answered yet, because answers wait on the clock until
    // runPending() delivers them.
    system->requestBluetoothAccess();
    EXPECT_TRUE(system->isRequestingBluetoothAccess());
    EXPECT_EQ(host.bluetooth().openRequests(), 1) << "one request at a time";
    time.runPending();
    EXPECT_FALSE(system->isRequestingBluetoothAccess());
    EXPECT_EQ(state().bluetoothAuthorization, QStringLiteral("authorized"));
    EXPECT_FALSE(system->lastError().has_value());

    SimulatedBluetooth::State declining;
    declining.answer = SimulatedBluetooth::Answer::deny;
    host.bluetooth().setState(declining);
    // The refresh brings the reset permission into the snapshot, which still says "authorized"
    // from the request before. The next request then really asks.
    system->refresh();
    system->requestBluetoothAccess();
    time.runPending();
    EXPECT_EQ(system->lastError(), QStringLiteral("Bluetooth access was not granted."));
    // Once access is declined a further request does not ask again; the error points to the
    // settings, where the choice can still be changed.
    system->requestBluetoothAccess();
    EXPECT_EQ(system->lastError(),
              QStringLiteral("Enable Bluetooth in the desktop's Bluetooth settings, then try again."));

    SimulatedBluetooth::State unsupported;
    unsupported.answer = SimulatedBluetooth::Answer::unsupported;
    host.bluetooth().setState(unsupported);
    // No refresh comes first here, although the snapshot was last left on a denial. The request
    // still goes out and meets a computer without support.
    system->requestBluetoothAccess();
    time.runPending();
    EXPECT_EQ(system->lastError(), QStringLiteral("This computer does not support Bluetooth authorization."));

    // An answer that arrives after monitoring restarted changes nothing.
    host.bluetooth().setState(SimulatedBluetooth::State());
    system->requestBluetoothAccess();
    // The restart comes between the request and its answer. The late answer must neither leave the
    // new run marked as requesting nor change its permission.
    system->stop();
    system->start(false);
    time.runPending();
    EXPECT_FALSE(system->isRequestingBluetoothAccess());
    EXPECT_EQ(state().bluetoothAuthorization, QStringLiteral("notDetermined"));
}

// --- Accessory batteries

TEST_F(SystemSourcesTest, AddressesAndLevelsAsDriversPublishThem)
{
    // Surrounding white space is removed, letters become lower case, and colons and hyphens are
    // both dropped, so two spellings of one address compare equal.
    EXPECT_EQ(SystemController::normalizedBluetoothAddress(QStringLiteral(" A4:83:E7:12:34:56\n")),
              QStringLiteral("a483e7123456"));
    EXPECT_EQ(SystemController::normalizedBluetoothAddress(QStringLiteral("a4-83-e7-12-34-56")),
              QStringLiteral("a483e7123456"));
    // Refused are five groups where six are needed, a digit that is not hexadecimal, an empty
    // text, and spaces used as separators.
    for (const char *bad : {"a4:83:e7:12:34", "g4:83:e7:12:34:56", "", "a4 83 e7 12 34 56"})
        EXPECT_FALSE(SystemController::normalizedBluetoothAddress(QString::fromLatin1(bad))) << bad;
    // A floating-point value is accepted when it is whole, and 0 is a real level that must not be
    // confused with a missing one.
    EXPECT_EQ(SimulatedAccessoryBatteries::percentage(3.0), 3);
    EXPECT_EQ(SimulatedAccessoryBatteries::percentage(0), 0);
    // Fractions, numbers outside 0 to 100, Booleans, texts and empty values give no level. The
    // Boolean matters because a conversion to a number would turn true into 1%.
    for (const QVariant &bad :
         {QVariant(3.5), QVariant(101), QVariant(-1), QVariant(true), QVariant(QStringLiteral("50")), QVariant()})
        EXPECT_FALSE(SimulatedAccessoryBatteries::percentage(bad)) << bad.toString().toStdString();
}

TEST_F(SystemSourcesTest, AccessoryBatteriesFromTheRegistry)
{
    // Registry entries are matched to these devices by address and take their labels from here.
    // The gamepad has no usable address, so nothing can be matched to it.
    setBluetooth(3,
                 {device("A4:83:E7:12:34:56", "Buds"), device("00:11:22:33:44:55", "Mouse 10"),
                  device("00:11:22:33:44:66", "Mouse 9"), device("not an address", "Gamepad")});
    ASSERT_TRUE(host.applyScenario(R"({"accessories": {"entries": [
        {"entryID": 1, "addressKey": "DeviceAddress", "address": "a4-83-e7-12-34-56",
         "properties": {"BatteryPercentLeft": 80, "BatteryPercentRight": 75}},
        {"entryID": 2, "addressBytes": "a483e7123456", "properties": {"BatteryPercentCase": 40, "BatteryPercentLeft": 10}},
        {"entryID": 3, "addressBytes": "00112233445566", "properties": {"BatteryPercent": 50, "SerialNumber": "00-11-22-33-44-55"}},
        {"entryID": 4, "address": "00:11:22:33:44:66", "properties": {"BatteryPercent": true}},
        {"entryID": 5, "class": "IOHIDDevice", "address": "00:11:22:33:44:66", "properties": {"BatteryPercent": 30}},
        {"entryID": 1, "class": "IOHIDDevice", "address": "a4:83:e7:12:34:56", "properties": {"BatteryPercent": 99}}]}})"));
    make().start(true);
    const QList<AccessoryBatteryState> &list = state().accessoryBatteries;
    // Three of the four devices have a level; the gamepad is missing. Buds takes 80 and 75 from
    // entry 1 and the case level 40 from entry 2, whose left level of 10 comes too late to count.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.at(0),
              (AccessoryBatteryState{QStringLiteral("a483e7123456"), QStringLiteral("Buds"), std::nullopt, 80, 75, 40}))
        << "the first entry to report a level wins; an entry seen under another class is read once";
    // Labels are sorted with their numbers compared as numbers, so "Mouse 9" precedes "Mouse 10".
    // Its 30 comes from entry 5, after entry 4 gave no usable level.
    EXPECT_EQ(list.at(1).label, QStringLiteral("Mouse 9"));
    EXPECT_EQ(list.at(1).percentage, 30) << "a Boolean level is no level";
    EXPECT_EQ(list.at(2).label, QStringLiteral("Mouse 10"));
    EXPECT_EQ(list.at(2).percentage, 50) << "7 bytes are no address; the serial number matches";
    EXPECT_EQ(system->accessoryBatteries(), list);
    EXPECT_EQ(message(QStringLiteral("accessoryBattery")),
              QStringLiteral("Driver-reported accessory batteries; missing components are unavailable. Readings may be "
                             "cached by the driver."));
    EXPECT_EQ(system->pollingTimers().value(QStringLiteral("accessoryBattery")), 30.0);

    // The left bud running low raises one HUD, at the next poll.
    ASSERT_TRUE(host.applyScenario(R"({"accessories": {"entries": [
        {"entryID": 1, "address": "a4:83:e7:12:34:56", "properties": {"BatteryPercentLeft": 19, "BatteryPercentRight": 9}}]}})"));
    // One second more than the polling interval. Both parts have fallen below a threshold, left
    // from 80 to 19 and right from 75 to 9, and the single HUD shows the lower of the two.
    time.advance(31s);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Low accessory battery|Buds \u00B7 Right 9%")});

    // An empty result together with a failing class cannot prove that no accessory reports a
    // level, so the message leaves both explanations open. Once the class works again, the next
    // message states plainly that none does.
    ASSERT_TRUE(host.applyScenario(R"({"accessories": {"entries": [], "failingClasses": ["IOHIDDevice"]}})"));
    system->refresh();
    EXPECT_TRUE(state().accessoryBatteries.isEmpty());
    EXPECT_EQ(
        message(QStringLiteral("accessoryBattery")),
        QStringLiteral("Accessory battery registry services are unavailable or did not report a connected battery."));
    ASSERT_TRUE(host.applyScenario(R"({"accessories": {"failingClasses": []}})"));
    system->refresh();
    EXPECT_EQ(message(QStringLiteral("accessoryBattery")),
              QStringLiteral("No connected accessory reports battery percentages through the available registry "
                             "services. Earbud component readings depend on the Bluetooth service."));

    // Changing the setting on a running controller takes effect through start(), with no stop()
    // before it.
    system->start(false);
    EXPECT_EQ(message(QStringLiteral("accessoryBattery")),
              QStringLiteral("Driver accessory battery reporting requires the private integrations setting."));
}

// --- Focus

TEST_F(SystemSourcesTest, FocusReadings)
{
    struct Case
    {
        // Applied on top of the cases before it, so a scenario names only what changes.
        const char *scenario;
        QString authorization;
        bool available;
        bool enabled;
        QString message;
    };
    // Order matters: the case that stops sharing sets no authorization and relies on the
    // "authorized" from the case above it. Authorization alone is therefore not enough for Focus
    // to be available. A number that is not a known authorization reads as "unknown".
    const std::vector<Case> cases{
        {R"({"focus": {"authorization": "notDetermined"}})", QStringLiteral("notDetermined"), false, false,
         QStringLiteral("Do Not Disturb status needs prior authorization. Tessaryn does not request it at startup.")},
        {R"({"focus": {"authorization": "authorized", "focused": true}})", QStringLiteral("authorized"), true, true,
         QStringLiteral("Read-only Do Not Disturb status; mode names and Do Not Disturb control are unavailable.")},
        {R"({"focus": {"shared": false}})", QStringLiteral("authorized"), false, false,
         QStringLiteral("Do Not Disturb status is not currently shared with this app.")},
        {R"({"focus": {"authorization": "restricted"}})", QStringLiteral("restricted"), false, false,
         QStringLiteral("Do Not Disturb status access is restricted.")},
        {R"({"focus": {"authorization": "denied"}})", QStringLiteral("denied"), false, false,
         QStringLiteral("Do Not Disturb status access was denied.")},
        {R"({"focus": {"authorization": 7}})", QStringLiteral("unknown"), false, false,
         QStringLiteral("Do Not Disturb status is unavailable from this notification server.")},
    };
    make().start(false);
    for (const Case &c : cases) {
        ASSERT_TRUE(host.applyScenario(QByteArray(c.scenario))) << c.scenario;
        system->refresh();
        EXPECT_EQ(state().focusAuthorization, c.authorization) << c.scenario;
        EXPECT_EQ(state().focusAvailable, c.available) << c.scenario;
        EXPECT_EQ(state().focusEnabled, c.enabled) << c.scenario;
        EXPECT_EQ(message(QStringLiteral("focus")), c.message) << c.scenario;
    }
    // In the second case Focus becomes available and enabled in one step. With no earlier reading
    // to compare, that is not Focus being switched on.
    EXPECT_TRUE(huds.isEmpty()) << "Focus switching between shared and unshared raises nothing";
}

TEST_F(SystemSourcesTest, FocusOnAndOffArePolled)
{
    ASSERT_TRUE(host.applyScenario(R"({"focus": {"authorization": "authorized"}})"));
    make().start(false);
    // Authorized Focus is enough to run the timer shared with Bluetooth, since Focus changes are
    // found by polling.
    EXPECT_EQ(system->pollingTimers().value(QStringLiteral("focusBluetooth")), 15.0);
    ASSERT_TRUE(host.applyScenario(R"({"focus": {"focused": true}})"));
    // The polls fall at 15 and 30 seconds. Focus goes on before the first; it goes off at 16
    // seconds, after that poll, so each of the two states is seen once.
    time.advance(16s);
    ASSERT_TRUE(host.applyScenario(R"({"focus": {"focused": false}})"));
    time.advance(15s);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Do Not Disturb on"), QStringLiteral("Do Not Disturb off")}));
}

TEST_F(SystemSourcesTest, AskingForFocusAccess)
{
    make({}).start(false);
    system->requestFocusAccess();
    EXPECT_EQ(system->lastError(),
              QStringLiteral("The app bundle needs NSFocusStatusUsageDescription before it can "
                             "request Focus status access."));
    // This text is present but holds only a space and a line break.
    make(BundleInfo(QVariantMap{{QStringLiteral("NSFocusStatusUsageDescription"), QStringLiteral(" \n")}})).start(false);
    system->requestFocusAccess();
    EXPECT_TRUE(system->lastError()->contains(QStringLiteral("NSFocusStatusUsageDescription"))) << "blank is missing";

    make().start(false);
    system->requestFocusAccess();
    // The second call comes while the first is unanswered and must not reach the notification
    // server, which the count of one confirms.
    system->requestFocusAccess();
    EXPECT_TRUE(system->isRequestingFocusAccess());
    EXPECT_EQ(host.focus().requests(), 1);
    time.runPending();
    EXPECT_FALSE(system->isRequestingFocusAccess());
    EXPECT_EQ(state().focusAuthorization, QStringLiteral("authorized"));
    EXPECT_FALSE(system->lastError().has_value());

    // Puts the permission back to undecided with a refusal prepared. No refresh follows, so the
    // snapshot still says "authorized" when the request is made, and the request is sent all the
    // same.
    ASSERT_TRUE(host.applyScenario(R"({"focus": {"authorization": "notDetermined", "requestAnswer": "deny"}})"));
    system->requestFocusAccess();
    time.runPending();
    EXPECT_EQ(system->lastError(), QStringLiteral("Do Not Disturb status access was not granted."));
    // After a refusal the controller points to the settings and does not ask a second time, as
    // with Bluetooth. No pending work has to run, because the error is set during the call.
    system->requestFocusAccess();
    EXPECT_EQ(system->lastError(),
              QStringLiteral("Do Not Disturb status access is disabled or restricted. Review the desktop's "
                             "notification settings."));
}
