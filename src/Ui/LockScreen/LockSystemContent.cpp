/*
 * Turns a SystemState into the words and symbol names of the battery, Focus and Bluetooth items.
 * Each function depends only on the state passed in and keeps nothing between calls, so a text and
 * its symbol agree only when both are asked for with the same state.
 */
#include "Ui/LockScreen/LockSystemContent.h"

#include "Models/SystemState.h"

#include <algorithm>

QString LockSystemContent::batteryText(const SystemState &state)
{
    if (!state.batteryAvailable)
        return QStringLiteral("Battery unavailable");
    if (!state.hasBattery)
        return state.isOnACPower ? QStringLiteral("AC power") : QStringLiteral("No battery");
    // The percentage is clamped for display, so a reading of 104 shows as "100%" and -3 as "0%".
    QString text = QString::number(std::clamp(state.batteryPercent, 0, 100)) + u'%';
    if (state.isCharging)
        text += QLatin1String(" charging");
    return text;
}

QString LockSystemContent::batterySymbol(const SystemState &state)
{
    if (!state.batteryAvailable || !state.hasBattery)
        return QStringLiteral("bolt");
    if (state.isCharging)
        return QStringLiteral("battery.100percent.bolt");
    const int percent = state.batteryPercent;
    // Upper bounds are inclusive from 35 on: 10 gives 0, 11 and 35 give 25, 36 gives 50, 85 gives
    // 75 and 86 gives 100. Unclamped readings fall into the end steps.
    const int level = percent < 11 ? 0 : percent <= 35 ? 25 : percent <= 60 ? 50 : percent <= 85 ? 75 : 100;
    return QLatin1String("battery.") + QString::number(level) + QLatin1String("percent");
}

QString LockSystemContent::focusText(const SystemState &state)
{
    if (!state.focusAvailable)
        return QStringLiteral("Do Not Disturb unavailable");
    return state.focusEnabled ? QStringLiteral("Do Not Disturb on") : QStringLiteral("Do Not Disturb off");
}

QString LockSystemContent::focusSymbol(const SystemState &state)
{
    return state.focusEnabled ? QStringLiteral("moon.fill") : QStringLiteral("moon");
}

QString LockSystemContent::connectivityText(const SystemState &state)
{
    if (state.bluetoothAvailable) {
        if (state.bluetoothDevices.isEmpty())
            return QStringLiteral("No Bluetooth devices");
        return QStringLiteral("Bluetooth · ") + QString::number(state.bluetoothDevices.size())
            + QLatin1String(" connected");
    }
    // Without Bluetooth information, the audio route can still show that a Bluetooth device is in
    // use.
    return state.audioOutputIsBluetooth ? QStringLiteral("Bluetooth audio") : QStringLiteral("Bluetooth unavailable");
}

QString LockSystemContent::connectivitySymbol() { return QStringLiteral("antenna.radiowaves.left.and.right"); }
