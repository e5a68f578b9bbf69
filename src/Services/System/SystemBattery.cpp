#include "Services/System/SystemBattery.h"

#include "Platform/PowerSources.h"
#include "Services/System/SystemAudioEvidence.h"
#include "Services/System/SystemPropertyValues.h"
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
    const std::optional<QVariantList> sources = m_power ? m_power->sources() : std::nullopt;
    if (!sources) {
        next.batteryAvailable = false;
        next.capabilityMessages.insert(BatteryArea, QStringLiteral("Power source information is unavailable."));
        m_host.setError(BatteryReadKey, QStringLiteral("The power service could not read power source information."));
        return;
    }
    next.batteryAvailable = true;
    next.isCharging = false;
    next.hasBattery = false;
    next.isOnACPower = m_power->providingType() == PowerSources::ACPower;

    for (const QVariant &entry : *sources) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap source = entry.toMap();
        if (SystemPropertyValues::text(source.value(PowerSources::TypeKey)) != PowerSources::InternalBattery
            || SystemPropertyValues::boolean(source.value(PowerSources::IsPresentKey)) == false)
            continue;
        next.hasBattery = true;
        next.isCharging = SystemPropertyValues::boolean(source.value(PowerSources::IsChargingKey)).value_or(false);
        // The battery's own state wins over what the system says powers the machine.
        next.isOnACPower = SystemPropertyValues::text(source.value(PowerSources::StateKey)) == PowerSources::ACPower;
        const std::optional<double> current = SystemPropertyValues::number(
            source.value(PowerSources::CurrentCapacityKey));
        const std::optional<double> maximum = SystemPropertyValues::number(source.value(PowerSources::MaxCapacityKey));
        if (current && maximum && *maximum > 0) {
            // Halves round away from zero; NaN and below zero give 0.
            const double percent = std::round(*current * 100 / *maximum);
            next.batteryPercent = std::isnan(percent) ? 0 : int(std::clamp(percent, 0.0, 100.0));
            next.capabilityMessages.remove(BatteryArea);
        } else {
            next.batteryAvailable = false;
            next.capabilityMessages.insert(BatteryArea, QStringLiteral("Battery capacity is not available yet."));
        }
        m_host.setError(BatteryReadKey, std::nullopt);
        return;
    }
    next.batteryPercent = 0;
    next.capabilityMessages.insert(BatteryArea, QStringLiteral("This computer has no internal battery."));
    m_host.setError(BatteryReadKey, std::nullopt);
}
