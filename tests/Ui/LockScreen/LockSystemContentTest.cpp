/*
 * Checks how a SystemState becomes the short texts and symbol names for the battery, Do Not
 * Disturb and Bluetooth. The cases fill in a plain state by hand, pass it to the static functions
 * and compare the returned strings exactly, so a changed word or symbol name fails here. No
 * fixture is shared, so the cases do not depend on their order.
 */
#include "Ui/LockScreen/LockSystemContent.h"

#include "Models/SystemState.h"

#include <gtest/gtest.h>

namespace {

// The percentage goes in as given, so that values outside 0 to 100 reach the functions under test.
SystemState battery(int percent, bool charging = false)
{
    SystemState state;
    state.batteryAvailable = true;
    state.hasBattery = true;
    state.batteryPercent = percent;
    state.isCharging = charging;
    return state;
}

} // namespace

TEST(LockSystemContentTest, BatteryLevelSymbolsStepAtTheirBounds)
{
    // Rows come in pairs around each bound: 10, 35, 60 and 85 still take the lower symbol, 11, 36,
    // 61 and 86 the next one. With -5 and 120 the text is held to 0% and 100%, and the symbol
    // stays at the end steps.
    const struct
    {
        int percent;
        const char *text;
        const char *symbol;
    } cases[] = {
        {-5, "0%", "battery.0percent"},    {0, "0%", "battery.0percent"},       {10, "10%", "battery.0percent"},
        {11, "11%", "battery.25percent"},  {35, "35%", "battery.25percent"},    {36, "36%", "battery.50percent"},
        {60, "60%", "battery.50percent"},  {61, "61%", "battery.75percent"},    {85, "85%", "battery.75percent"},
        {86, "86%", "battery.100percent"}, {100, "100%", "battery.100percent"}, {120, "100%", "battery.100percent"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.percent);
        EXPECT_EQ(LockSystemContent::batteryText(battery(c.percent)), QString::fromLatin1(c.text));
        EXPECT_EQ(LockSystemContent::batterySymbol(battery(c.percent)), QString::fromLatin1(c.symbol));
    }
}

TEST(LockSystemContentTest, ChargingAndMissingBatteries)
{
    EXPECT_EQ(LockSystemContent::batteryText(battery(40, true)), QStringLiteral("40% charging"));
    // Charging replaces the level symbol altogether: 40 would otherwise give battery.50percent and
    // 5 battery.0percent.
    EXPECT_EQ(LockSystemContent::batterySymbol(battery(40, true)), QStringLiteral("battery.100percent.bolt"));
    EXPECT_EQ(LockSystemContent::batterySymbol(battery(5, true)), QStringLiteral("battery.100percent.bolt"));

    // Built from a readable battery so that batteryAvailable stays true; otherwise the text would
    // be "Battery unavailable" whatever hasBattery says.
    SystemState desktop = battery(0);
    desktop.hasBattery = false;
    desktop.isOnACPower = true;
    EXPECT_EQ(LockSystemContent::batteryText(desktop), QStringLiteral("AC power"));
    EXPECT_EQ(LockSystemContent::batterySymbol(desktop), QStringLiteral("bolt"));
    desktop.isOnACPower = false;
    EXPECT_EQ(LockSystemContent::batteryText(desktop), QStringLiteral("No battery"));
    EXPECT_EQ(LockSystemContent::batterySymbol(desktop), QStringLiteral("bolt"));

    // Unreadable power sources win over everything else.
    SystemState unreadable = battery(80, true);
    unreadable.batteryAvailable = false;
    // The same state would read "80% charging" if the level or the charging flag were looked at
    // first.
    EXPECT_EQ(LockSystemContent::batteryText(unreadable), QStringLiteral("Battery unavailable"));
    EXPECT_EQ(LockSystemContent::batterySymbol(unreadable), QStringLiteral("bolt"));
}

TEST(LockSystemContentTest, FocusTextFollowsAvailabilityAndSymbolFollowsTheSwitch)
{
    SystemState state;
    const struct
    {
        // Availability decides the text before the switch does, while the symbol looks at the
        // switch alone. That is why the third row pairs "unavailable" with the filled moon.
        bool available, enabled;
        const char *text, *symbol;
    } cases[] = {
        {true, true, "Do Not Disturb on", "moon.fill"},
        {true, false, "Do Not Disturb off", "moon"},
        {false, true, "Do Not Disturb unavailable", "moon.fill"},
        {false, false, "Do Not Disturb unavailable", "moon"},
    };
    for (const auto &c : cases) {
        state.focusAvailable = c.available;
        state.focusEnabled = c.enabled;
        EXPECT_EQ(LockSystemContent::focusText(state), QString::fromLatin1(c.text));
        EXPECT_EQ(LockSystemContent::focusSymbol(state), QString::fromLatin1(c.symbol));
    }
}

TEST(LockSystemContentTest, ConnectivityText)
{
    SystemState state;
    state.bluetoothAvailable = true;
    EXPECT_EQ(LockSystemContent::connectivityText(state), QStringLiteral("No Bluetooth devices"));
    state.bluetoothDevices = {QStringLiteral("AirPods")};
    EXPECT_EQ(LockSystemContent::connectivityText(state), QStringLiteral("Bluetooth · 1 connected"));
    state.bluetoothDevices.append(QStringLiteral("Keyboard"));
    EXPECT_EQ(LockSystemContent::connectivityText(state), QStringLiteral("Bluetooth · 2 connected"));

    // Both devices are still in the list, so these lines also show that availability is checked
    // before the count: no "2 connected" may appear here.
    state.bluetoothAvailable = false;
    state.audioOutputIsBluetooth = true;
    EXPECT_EQ(LockSystemContent::connectivityText(state), QStringLiteral("Bluetooth audio"));
    state.audioOutputIsBluetooth = false;
    EXPECT_EQ(LockSystemContent::connectivityText(state), QStringLiteral("Bluetooth unavailable"));
    EXPECT_EQ(LockSystemContent::connectivitySymbol(), QStringLiteral("antenna.radiowaves.left.and.right"));
}
