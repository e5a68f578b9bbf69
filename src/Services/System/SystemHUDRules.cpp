/*
 * Compares two snapshots of the system state and turns their differences into HUDs, keeping
 * nothing between calls. `changes` runs its rules in a fixed order, each appending to one list, so
 * that order is the order of the result. Apart from the output device, a value is compared only
 * when both snapshots could read it, so a source that appears or vanishes raises nothing by
 * itself. The audio rule also reports whether the output changed, which keeps one headset from
 * raising two HUDs.
 */
#include "Services/System/SystemHUDRules.h"

#include "Models/SystemState.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>

#include <array>
#include <cmath>

namespace {

const std::array<int, 3> LowBatteryThresholds{20, 10, 5};

// True when the level reaches or passes a threshold on the way down. 21 to 20 crosses and 20 to 19
// does not, so a threshold warns once per descent; 25 to 4 passes all three and still counts as
// one crossing. A rising level never crosses.
bool crossesThreshold(int previous, int next)
{
    for (int threshold : LowBatteryThresholds) {
        if (previous > threshold && next <= threshold)
            return true;
    }
    return false;
}

// `value` is the level as a fraction, or empty for a HUD that shows no level. The time is passed
// in, so the HUDs of one step share it.
HUD make(HUDKind kind, const QString &title, const QString &subtitle, const QString &symbol,
         std::optional<double> value, const QDateTime &now)
{
    HUD hud;
    hud.kind = kind;
    hud.title = title;
    hud.subtitle = subtitle;
    hud.symbol = symbol;
    hud.value = value;
    hud.createdAt = now;
    hud.origin = QStringLiteral("app");
    return hud;
}

QString percentText(int percent) { return QString::number(percent) + u'%'; }

// Rule 1: the output, else its volume, else its mute. True when the output changed.
bool audioChanges(const SystemState &previous, const SystemState &next, const QDateTime &now, QList<HUD> &huds)
{
    // A new name on the same device counts as a change too.
    if (next.outputDeviceUID != previous.outputDeviceUID || next.outputDevice != previous.outputDevice) {
        // The name of the lost device survives only in the previous snapshot.
        if (next.outputDevice.isEmpty())
            huds.append(make(HUDKind::volume, QStringLiteral("Audio output disconnected"), previous.outputDevice,
                             QStringLiteral("speaker.slash"), std::nullopt, now));
        else
            huds.append(
                make(next.audioOutputIsBluetooth ? HUDKind::bluetooth : HUDKind::volume, next.outputDevice,
                     QStringLiteral("Audio output"),
                     next.audioOutputIsBluetooth ? QStringLiteral("headphones") : QStringLiteral("speaker.wave.2.fill"),
                     std::nullopt, now));
        // The volume comparison is skipped: the two levels belong to different outputs, and their
        // difference is no volume change.
        return true;
    }
    // Differences up to 0.001 are ignored: 0.5 to 0.5005 raises nothing, 0.5 to 0.51 does.
    const bool volumeMoved = previous.volumeAvailable && next.volumeAvailable
        && std::abs(next.volume - previous.volume) > 0.001;
    const bool muteFlipped = previous.muteAvailable && next.muteAvailable && previous.isMuted != next.isMuted;
    if (!volumeMoved && !muteFlipped)
        return false;
    // One HUD covers a volume and a mute change in the same step.
    huds.append(SystemHUDRules::volumeHUD(next, now));
    return false;
}

// Raises at most one HUD per step: a change of power source or charging comes first, then a full
// battery on AC power, then a low one without it. Unplugging while the level falls from 21 to 20
// therefore shows only "On battery".
void batteryChanges(const SystemState &previous, const SystemState &next, const QDateTime &now, QList<HUD> &huds)
{
    if (!(previous.batteryAvailable && next.batteryAvailable && previous.hasBattery && next.hasBattery))
        return;
    const double level = next.batteryPercent / 100.0;
    if (previous.isOnACPower != next.isOnACPower || previous.isCharging != next.isCharging) {
        // The title follows charging first; the symbol follows the power source.
        const QString title = next.isCharging ? QStringLiteral("Charging")
            : next.isOnACPower                ? QStringLiteral("Power connected")
                                              : QStringLiteral("On battery");
        huds.append(
            make(HUDKind::battery, title, percentText(next.batteryPercent),
                 next.isOnACPower ? QStringLiteral("battery.100percent.bolt") : QStringLiteral("battery.100percent"),
                 level, now));
    } else if (next.isOnACPower) {
        // Only the step that arrives at 100 counts, so a battery that stays full is not announced
        // again.
        if (previous.batteryPercent < 100 && next.batteryPercent == 100)
            huds.append(make(HUDKind::battery, QStringLiteral("Battery full"), QStringLiteral("100%"),
                             QStringLiteral("battery.100percent"), 1.0, now));
    } else if (crossesThreshold(previous.batteryPercent, next.batteryPercent)) {
        huds.append(make(HUDKind::battery, QStringLiteral("Low battery"),
                         QString::number(next.batteryPercent) + QStringLiteral("% remaining"),
                         QStringLiteral("battery.25percent"), level, now));
    }
}

// Raises at most one HUD per accessory, for the lowest of the parts that crossed a threshold in
// this step. With left going from 22 to 19 and right from 12 to 9 both cross, and the HUD names
// the right one at 9%.
void accessoryChanges(const SystemState &previous, const SystemState &next, const QDateTime &now, QList<HUD> &huds)
{
    using Reading = std::optional<int> AccessoryBatteryState::*;
    // The order settles ties: a later part replaces the chosen one only when it is strictly lower,
    // so left and right both falling to 10 give "Left".
    const std::array<std::pair<Reading, const char *>, 4> parts{{
        {&AccessoryBatteryState::percentage, "Battery"},
        {&AccessoryBatteryState::leftPercentage, "Left"},
        {&AccessoryBatteryState::rightPercentage, "Right"},
        {&AccessoryBatteryState::casePercentage, "Case"},
    }};
    // By identifier: thousands of accessories cost as many lookups, not their square.
    QHash<QString, const AccessoryBatteryState *> earlier;
    earlier.reserve(previous.accessoryBatteries.size());
    // With a duplicate identifier the first entry stays; a plain insert would keep the last. The
    // pointers refer into `previous`, which is not modified while the map is in use.
    for (const AccessoryBatteryState &candidate : previous.accessoryBatteries)
        if (!earlier.contains(candidate.id))
            earlier.insert(candidate.id, &candidate);
    for (const AccessoryBatteryState &accessory : next.accessoryBatteries) {
        const AccessoryBatteryState *before = earlier.value(accessory.id);
        if (!before)
            continue; // seen for the first time
        std::optional<std::pair<int, const char *>> chosen;
        for (const auto &[reading, name] : parts) {
            const std::optional<int> was = before->*reading;
            const std::optional<int> now_ = accessory.*reading;
            // A part needs a reading in both snapshots; one that has just begun to report has
            // nothing to be compared with.
            if (!was || !now_ || !crossesThreshold(*was, *now_))
                continue;
            if (!chosen || *now_ < chosen->first)
                chosen = std::make_pair(*now_, name);
        }
        if (!chosen)
            continue;
        huds.append(make(HUDKind::bluetooth, QStringLiteral("Low accessory battery"),
                         accessory.label + QStringLiteral(" \u00B7 ") + QLatin1StringView(chosen->second) + u' '
                             + percentText(chosen->first),
                         QStringLiteral("battery.25percent"), chosen->first / 100.0, now));
    }
}

} // namespace

// Mute wins over the level: a muted output shows 0 whatever volume the state still holds.
HUD SystemHUDRules::volumeHUD(const SystemState &state, const QDateTime &now)
{
    if (state.isMuted)
        return make(HUDKind::volume, QStringLiteral("Muted"), state.outputDevice, QStringLiteral("speaker.slash.fill"),
                    0.0, now);
    // A volume of exactly 0 gets the slashed symbol without being called muted. An unreadable
    // volume leaves the value empty.
    return make(HUDKind::volume, QStringLiteral("Volume"), state.outputDevice,
                state.volume == 0 ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"),
                state.volumeAvailable ? std::optional<double>(state.volume) : std::nullopt, now);
}

HUD SystemHUDRules::brightnessHUD(const SystemState &state, const QDateTime &now)
{
    return make(HUDKind::brightness, QStringLiteral("Brightness"), state.brightnessDisplayName,
                QStringLiteral("sun.max.fill"), state.brightness, now);
}

QList<HUD> SystemHUDRules::changes(const SystemState &previous, const SystemState &next,
                                   const DeviceNames &previousBluetooth, const DeviceNames &currentBluetooth,
                                   bool privateAPIs, const QDateTime &now)
{
    QList<HUD> huds;
    // Runs first because the Bluetooth rule below needs its result.
    const bool outputChanged = audioChanges(previous, next, now, huds);

    // The display must be the same one, or a switch between two screens would pass for a
    // brightness change.
    if (previous.brightnessAvailable && next.brightnessAvailable
        && previous.brightnessDisplayID == next.brightnessDisplayID
        && std::abs(next.brightness - previous.brightness) > 0.002)
        huds.append(brightnessHUD(next, now));

    batteryChanges(previous, next, now, huds);

    // Without this check, Bluetooth becoming unavailable could report each device as disconnected.
    if (previous.bluetoothAvailable && next.bluetoothAvailable) {
        // QMap iterates its keys in ascending text order.
        for (auto it = currentBluetooth.cbegin(); it != currentBluetooth.cend(); ++it) {
            // Devices are matched by key, so a device that only changed its name has neither come
            // nor gone.
            if (previousBluetooth.contains(it.key()))
                continue;
            // The headset that just became the output already has the output HUD.
            if (outputChanged && next.audioOutputIsBluetooth && it.value() == next.outputDevice)
                continue;
            huds.append(make(HUDKind::bluetooth, it.value(), QStringLiteral("Connected"),
                             QStringLiteral("antenna.radiowaves.left.and.right"), std::nullopt, now));
        }
        for (auto it = previousBluetooth.cbegin(); it != previousBluetooth.cend(); ++it) {
            if (!currentBluetooth.contains(it.key()))
                huds.append(make(HUDKind::bluetooth, it.value(), QStringLiteral("Disconnected"),
                                 QStringLiteral("antenna.radiowaves.left.and.right.slash"), std::nullopt, now));
        }
    }

    if (previous.focusAvailable && next.focusAvailable && previous.focusEnabled != next.focusEnabled)
        huds.append(make(HUDKind::focus,
                         next.focusEnabled ? QStringLiteral("Do Not Disturb on") : QStringLiteral("Do Not Disturb off"),
                         QString(), next.focusEnabled ? QStringLiteral("moon.fill") : QStringLiteral("moon"),
                         std::nullopt, now));

    if (privateAPIs)
        accessoryChanges(previous, next, now, huds);

    if (previous.lockStateKnown && next.lockStateKnown && previous.isLocked != next.isLocked)
        huds.append(lockHUD(next.isLocked, now));
    return huds;
}

HUD SystemHUDRules::lockHUD(bool locked, const QDateTime &now)
{
    return make(HUDKind::lock, locked ? QStringLiteral("Locked") : QStringLiteral("Unlocked"), QString(),
                locked ? QStringLiteral("lock.fill") : QStringLiteral("lock.open.fill"), std::nullopt, now);
}

// The symbol is not compared. Values must match exactly, so a volume step from 0.50 to 0.51 is a
// new HUD however quickly it follows.
bool SystemHUDRules::isRepeat(const HUD &last, const HUD &next)
{
    if (last.kind != next.kind || last.title != next.title || last.subtitle != next.subtitle
        || last.value != next.value)
        return false;
    // Negative when the wall clock went back since: that is a new HUD, not a repeat.
    const qint64 elapsed = last.createdAt.msecsTo(next.createdAt);
    // 499 ms is still a repeat, 500 ms is not.
    return elapsed >= 0 && elapsed < 500;
}
