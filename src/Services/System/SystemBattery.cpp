/*
 * Turns the power service's status into the battery fields of the snapshot, along with a
 * capability message and an error line. The first internal battery that is present decides the
 * result; without one, only the machine's external power state is reported.
 */
#include "Services/System/SystemBattery.h"

#include "Platform/PowerSources.h"
#include "Services/System/SystemAudioEvidence.h"
#include "Services/System/SystemReadHost.h"

#include <algorithm>
#include <cmath>

namespace {

const QString BatteryArea = QStringLiteral("battery");
const QString BatteryReadKey = QStringLiteral("batteryRead");

} // namespace

void SystemBattery::read(SystemState &next)
{
    SystemAudioEvidence::Scope evidence(m_evidence, QStringLiteral("battery"));
    const std::optional<PowerStatus> status = m_power ? m_power->status() : std::nullopt;
    // Only the availability flag changes here; level, charging and power source keep what the
    // snapshot already held.
    if (!status) {
        next.batteryAvailable = false;
        next.capabilityMessages.insert(BatteryArea, QStringLiteral("Power source information is unavailable."));
        m_host.setError(BatteryReadKey, QStringLiteral("The power service could not read power source information."));
        return;
    }
    next.batteryAvailable = true;
    next.isCharging = false;
    next.hasBattery = false;
    // An unknown power source counts as not being on external power.
    next.isOnACPower = status->onExternalPower.value_or(false);

    for (const PowerSource &source : status->sources) {
        if (source.kind != PowerSource::Kind::internalBattery || !source.isPresent)
            continue;
        next.hasBattery = true;
        next.isCharging = source.state == PowerSource::State::charging;
        // The battery's own state wins over what the system says powers the machine.
        next.isOnACPower = source.onExternalPower;
        // A level of 79.5 becomes 80, and 100.6 rounds to 101 and is clamped to 100. NaN is sorted
        // out before the conversion, as it has no integer value.
        if (source.percent) {
            // Halves round away from zero; NaN and below zero give 0.
            const double percent = std::round(*source.percent);
            next.batteryPercent = std::isnan(percent) ? 0 : int(std::clamp(percent, 0.0, 100.0));
            next.capabilityMessages.remove(BatteryArea);
        } else {
            // The battery is still reported as present, and the percentage keeps its earlier
            // value.
            next.batteryAvailable = false;
            next.capabilityMessages.insert(BatteryArea, QStringLiteral("Battery capacity is not available yet."));
        }
        m_host.setError(BatteryReadKey, std::nullopt);
        return;
    }
    // The availability flag stays true here, because the power service did answer.
    next.batteryPercent = 0;
    next.capabilityMessages.insert(BatteryArea, QStringLiteral("This computer has no internal battery."));
    m_host.setError(BatteryReadKey, std::nullopt);
}
