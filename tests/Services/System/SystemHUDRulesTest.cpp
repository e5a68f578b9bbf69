/*
 * Checks the rules that turn two system snapshots into HUDs, with no controller, clock or platform
 * involved. Each test builds a previous and a next SystemState, passes them through the local
 * changes() helper, and compares the resulting HUDs as flat strings, so kind, wording, symbol,
 * value and order are all checked at once. Bluetooth device names travel beside the snapshots as
 * separate before and after maps. The last test covers the repeat check, which compares two
 * finished HUDs by content and creation time.
 */
#include "Services/System/SystemHUDRules.h"

#include "Models/SystemState.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// The rules take the current time as an argument, so a fixed instant makes creation times
// reproducible. The repeat test measures its offsets from it.
const QDateTime RulesNow(QDate(2026, 12, 14), QTime(9, 0), Qt::UTC);

// An empty output name stands for no device: the UID stays empty and both volume and mute become
// unavailable, even though a volume is still stored. That is how the case of a vanished output is
// built.
SystemState audioState(const QString &output, double volume, bool muted = false)
{
    SystemState state;
    state.outputDevice = output;
    state.outputDeviceUID = output.isEmpty() ? QString() : QStringLiteral("UID-") + output;
    state.volume = volume;
    state.volumeAvailable = state.muteAvailable = !output.isEmpty();
    state.isMuted = muted;
    return state;
}

// The last two arguments are external power and charging. They are independent, so a plugged-in
// battery that does not charge is battery(100, true, false).
SystemState battery(int percent, bool ac, bool charging)
{
    SystemState state;
    state.batteryAvailable = state.hasBattery = true;
    state.batteryPercent = percent;
    state.isOnACPower = ac;
    state.isCharging = charging;
    return state;
}

// Writes a HUD as kind|title|subtitle|symbol, followed by |value when it has one. An empty
// subtitle still keeps its place, as in "focus|Do Not Disturb on||moon.fill", so a missing part
// cannot be mistaken for its neighbour.
QStringList describe(const QList<HUD> &huds)
{
    QStringList out;
    for (const HUD &hud : huds) {
        QString text = toString(hud.kind) + u'|' + hud.title + u'|' + hud.subtitle + u'|' + hud.symbol;
        if (hud.value)
            text += u'|' + QString::number(*hud.value);
        out.append(text);
    }
    return out;
}

// Fills in what most cases do not care about: no Bluetooth names on either side and private
// integrations on. The fixed time is passed for every call.
QStringList changes(const SystemState &previous, const SystemState &next,
                    const SystemHUDRules::DeviceNames &before = {}, const SystemHUDRules::DeviceNames &after = {},
                    bool privateAPIs = true)
{
    return describe(SystemHUDRules::changes(previous, next, before, after, privateAPIs, RulesNow));
}

} // namespace

TEST(SystemHUDRules, AudioOutputVolumeAndMute)
{
    struct Case
    {
        const char *name;
        SystemState previous;
        SystemState next;
        QStringList expected;
    };
    // Differs from the 0.5 speakers in both device and volume, so the case that switches to it
    // shows that a new output raises the output HUD alone and no volume HUD beside it.
    SystemState headset = audioState(QStringLiteral("AirPods"), 0.9);
    headset.audioOutputIsBluetooth = true;
    // The volume goes from 0.4 to 0.9 in the case using this state, far above the threshold, so
    // only the missing availability can keep the HUD away.
    SystemState unavailable = audioState(QStringLiteral("Speakers"), 0.4);
    unavailable.volumeAvailable = false;
    // The volume threshold is strict: from 0, a step of 0.001 raises nothing and 0.0011 raises a
    // HUD. Muting shows the value 0 although the stored volume stays 0.5, and a volume of 0 gets
    // the slashed speaker while the title remains "Volume".
    const std::vector<Case> cases{
        {"a change of exactly 0.001",
         audioState(QStringLiteral("Speakers"), 0),
         audioState(QStringLiteral("Speakers"), 0.001),
         {}},
        {"a change of 0.0011",
         audioState(QStringLiteral("Speakers"), 0),
         audioState(QStringLiteral("Speakers"), 0.0011),
         {QStringLiteral("volume|Volume|Speakers|speaker.wave.2.fill|0.0011")}},
        {"muting",
         audioState(QStringLiteral("Speakers"), 0.5),
         audioState(QStringLiteral("Speakers"), 0.5, true),
         {QStringLiteral("volume|Muted|Speakers|speaker.slash.fill|0")}},
        {"unmuting",
         audioState(QStringLiteral("Speakers"), 0.5, true),
         audioState(QStringLiteral("Speakers"), 0.5),
         {QStringLiteral("volume|Volume|Speakers|speaker.wave.2.fill|0.5")}},
        {"down to zero",
         audioState(QStringLiteral("Speakers"), 0.5),
         audioState(QStringLiteral("Speakers"), 0),
         {QStringLiteral("volume|Volume|Speakers|speaker.slash.fill|0")}},
        {"another output with another volume",
         audioState(QStringLiteral("Speakers"), 0.5),
         headset,
         {QStringLiteral("bluetooth|AirPods|Audio output|headphones")}},
        {"the output gone",
         headset,
         audioState(QString(), 0.9),
         {QStringLiteral("volume|Audio output disconnected|AirPods|speaker.slash")}},
        {"volume unavailable on one side", unavailable, audioState(QStringLiteral("Speakers"), 0.9), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(changes(c.previous, c.next), c.expected) << c.name;
}

TEST(SystemHUDRules, BrightnessOnlyOnTheSameDisplay)
{
    SystemState before;
    before.brightnessAvailable = true;
    before.brightnessDisplayID = 1;
    // Starting from 0 makes the difference equal to the new level, with no rounding from a
    // subtraction. The limit is strict here as well: 0.003 raises a HUD and 0.002 does not.
    before.brightness = 0;
    before.brightnessDisplayName = QStringLiteral("Built-in display");
    SystemState after = before;
    after.brightness = 0.003;
    EXPECT_EQ(changes(before, after),
              QStringList{QStringLiteral("brightness|Brightness|Built-in display|sun.max.fill|0.003")});
    after.brightness = 0.002;
    EXPECT_TRUE(changes(before, after).isEmpty());
    // A jump of 0.9 would be plain on one display, so it is the differing display number, and then
    // the missing one, that keeps the HUD away.
    after.brightness = 0.9;
    after.brightnessDisplayID = 2;
    EXPECT_TRUE(changes(before, after).isEmpty()) << "another display";
    after.brightnessDisplayID.reset();
    EXPECT_TRUE(changes(before, after).isEmpty());
}

TEST(SystemHUDRules, BatteryAndPower)
{
    struct Case
    {
        const char *name;
        SystemState previous;
        SystemState next;
        QStringList expected;
    };
    // A low-battery HUD needs a threshold to be crossed: 21 to 19 passes 20, while 20 to 19 does
    // not because 20 already counts as low. Falling from 25 to 4 still gives one HUD, with the
    // final reading. When charging stops just as 100% is reached, the power change is shown and
    // "Battery full" is not. A snapshot without a battery before raises nothing.
    const std::vector<Case> cases{
        {"crossing 20 on battery",
         battery(21, false, false),
         battery(19, false, false),
         {QStringLiteral("battery|Low battery|19% remaining|battery.25percent|0.19")}},
        {"already below 20", battery(20, false, false), battery(19, false, false), {}},
        {"crossing three thresholds at once",
         battery(25, false, false),
         battery(4, false, false),
         {QStringLiteral("battery|Low battery|4% remaining|battery.25percent|0.04")}},
        {"full on AC",
         battery(99, true, false),
         battery(100, true, false),
         {QStringLiteral("battery|Battery full|100%|battery.100percent|1")}},
        {"full while charging stops",
         battery(99, true, true),
         battery(100, true, false),
         {QStringLiteral("battery|Power connected|100%|battery.100percent.bolt|1")}},
        {"unplugged",
         battery(57, true, true),
         battery(57, false, false),
         {QStringLiteral("battery|On battery|57%|battery.100percent|0.57")}},
        {"plugged in and charging",
         battery(57, false, false),
         battery(57, true, true),
         {QStringLiteral("battery|Charging|57%|battery.100percent.bolt|0.57")}},
        {"no battery", SystemState(), battery(50, true, false), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(changes(c.previous, c.next), c.expected) << c.name;
}

TEST(SystemHUDRules, BluetoothDevicesComingAndGoing)
{
    // Both outputs have the volume 0.5, so no volume HUD can mix into the expected list.
    SystemState previous = audioState(QStringLiteral("Speakers"), 0.5);
    previous.bluetoothAvailable = true;
    SystemState next = audioState(QStringLiteral("AirPods"), 0.5);
    next.bluetoothAvailable = true;
    next.audioOutputIsBluetooth = true;

    // The headset that became the output raises only the output HUD; the mouse its own.
    EXPECT_EQ(
        changes(previous, next, {{QStringLiteral("k1"), QStringLiteral("Keyboard")}},
                {{QStringLiteral("a1"), QStringLiteral("AirPods")}, {QStringLiteral("m1"), QStringLiteral("Mouse")}}),
        (QStringList{QStringLiteral("bluetooth|AirPods|Audio output|headphones"),
                     QStringLiteral("bluetooth|Mouse|Connected|antenna.radiowaves.left.and.right"),
                     QStringLiteral("bluetooth|Keyboard|Disconnected|antenna.radiowaves.left.and.right.slash")}));

    // The names passed below go from one keyboard to none, which would read as a disconnection if
    // Bluetooth were still available.
    SystemState revoked = previous;
    revoked.bluetoothAvailable = false;
    EXPECT_TRUE(changes(previous, revoked, {{QStringLiteral("k1"), QStringLiteral("Keyboard")}}, {}).isEmpty())
        << "losing the permission is no disconnection";
}

TEST(SystemHUDRules, FocusLockAndAccessories)
{
    SystemState focusOff;
    focusOff.focusAvailable = true;
    SystemState focusOn = focusOff;
    focusOn.focusEnabled = true;
    EXPECT_EQ(changes(focusOff, focusOn), QStringList{QStringLiteral("focus|Do Not Disturb on||moon.fill")});
    EXPECT_EQ(changes(focusOn, focusOff), QStringList{QStringLiteral("focus|Do Not Disturb off||moon")});
    // Focus is still marked as enabled here, so the difference from focusOff is real and only the
    // lost availability silences it.
    SystemState unshared = focusOn;
    unshared.focusAvailable = false;
    EXPECT_TRUE(changes(focusOff, unshared).isEmpty());

    SystemState unlocked;
    unlocked.lockStateKnown = true;
    SystemState locked = unlocked;
    locked.isLocked = true;
    EXPECT_EQ(changes(unlocked, locked), QStringList{QStringLiteral("lock|Locked||lock.fill")});
    // The locked flag stays set while the state is no longer known. A flag that is not confirmed
    // must not raise a lock HUD.
    SystemState unknown = locked;
    unknown.lockStateKnown = false;
    EXPECT_TRUE(changes(unlocked, unknown).isEmpty());

    // The four readings are the overall level, left, right and case; the overall one is absent
    // here, as with earbuds that report their parts separately.
    AccessoryBatteryState buds{QStringLiteral("a483e7123456"), QStringLiteral("Buds"), std::nullopt, 21, 15, 50};
    SystemState before;
    before.accessoryBatteries = {buds};
    // Left falls from 21 to 19 and right from 15 to 9, so both parts reach a lower level. The one
    // HUD names the right part, since 9 is below 19, and its value is 0.09.
    buds.leftPercentage = 19;
    buds.rightPercentage = 9;
    SystemState after;
    // The new accessory is already at 3%, but there is no earlier reading for it, so no crossing
    // can be seen.
    after.accessoryBatteries = {buds, AccessoryBatteryState{QStringLiteral("b"), QStringLiteral("New"), 3, {}, {}, {}}};
    EXPECT_EQ(
        changes(before, after),
        QStringList{QStringLiteral("bluetooth|Low accessory battery|Buds \u00B7 Right 9%|battery.25percent|0.09")})
        << "one HUD per accessory, the lowest reading; a new accessory raises none";
    EXPECT_TRUE(changes(before, after, {}, {}, false).isEmpty()) << "private integrations off";
}

TEST(SystemHUDRules, RepeatsWithinHalfASecondAreDropped)
{
    HUD first = SystemHUDRules::lockHUD(true, RulesNow);
    // Copies the first HUD and moves only its creation time, so content is equal and the age alone
    // decides. The captured reference is to `first`, which outlives the lambda's use.
    const auto at = [&first](qint64 ms) {
        HUD later = first;
        later.createdAt = RulesNow.addMSecs(ms);
        return later;
    };
    EXPECT_TRUE(SystemHUDRules::isRepeat(first, at(300)));
    EXPECT_TRUE(SystemHUDRules::isRepeat(first, at(0)));
    // The window is open at its end: 300 ms is a repeat and exactly 500 ms no longer is.
    EXPECT_FALSE(SystemHUDRules::isRepeat(first, at(500)));
    // After the clock was set back the same HUD is new, not a repeat to drop until the clock
    // passes the old time again.
    EXPECT_FALSE(SystemHUDRules::isRepeat(first, at(-60'000)));
    // At 100 ms the age alone would make this a repeat, so the added value is what makes it a
    // different HUD.
    HUD other = at(100);
    other.value = 0.5;
    EXPECT_FALSE(SystemHUDRules::isRepeat(first, other));
    // Taking a fresh copy removes the value set above, which leaves the symbol as the only
    // difference.
    other = at(100);
    other.symbol = QStringLiteral("different");
    EXPECT_TRUE(SystemHUDRules::isRepeat(first, other)) << "the symbol is not compared";
}
