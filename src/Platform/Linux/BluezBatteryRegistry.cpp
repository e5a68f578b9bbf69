#include "Platform/Linux/BluezBatteryRegistry.h"

#include "Platform/Linux/BluezBluetooth.h"

std::optional<QList<DeviceRegistry::Entry>> BluezBatteryRegistry::matchingServices(const QString &className) const
{
    if (!m_bluez.isLive())
        return std::nullopt;
    QList<Entry> entries;
    if (className != deviceClass())
        return entries;
    for (const BluezBluetooth::Battery &battery : m_bluez.batteries())
        entries.append({battery.entryID,
                        {{QStringLiteral("DeviceAddress"), battery.address},
                         {QStringLiteral("BatteryPercent"), battery.percentage}}});
    return entries;
}
