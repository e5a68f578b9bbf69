/*
 * Answers registry queries from the shared BlueZ object's battery list and lets callers follow its
 * changes. Entries are built afresh for each query, and a change callback carries no data, so its
 * receiver queries again.
 */
#include "Platform/Linux/BluezBatteryRegistry.h"

#include "Platform/Linux/BluezBluetooth.h"

namespace {

// Follows the batteries and BlueZ's coming and going, for as long as it lives.
class BluezBatteryWatch final : public DeviceRegistry::Watch
{
public:
    // The connections keep their own copies of the callback. Their handles are stored because a
    // connected function object can only be disconnected through its handle.
    BluezBatteryWatch(const BluezBluetooth &bluez, const std::function<void()> &changed)
        : m_batteries(QObject::connect(&bluez, &BluezBluetooth::batteriesChanged, &bluez, changed)),
          m_live(QObject::connect(&bluez, &BluezBluetooth::liveChanged, &bluez, changed))
    {
    }
    ~BluezBatteryWatch() override
    {
        QObject::disconnect(m_batteries);
        QObject::disconnect(m_live);
    }

private:
    QMetaObject::Connection m_batteries;
    QMetaObject::Connection m_live;
};

} // namespace

std::optional<QList<DeviceRegistry::Entry>> BluezBatteryRegistry::matchingServices(const QString &className) const
{
    // No value means the query failed, while an empty list means nothing matched. This test comes
    // first, so unknown classes fail as well while BlueZ is away.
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

std::unique_ptr<DeviceRegistry::Watch> BluezBatteryRegistry::watchChanges(std::function<void()> changed)
{
    // The caller must keep the watch: destroying it ends the callbacks.
    return std::make_unique<BluezBatteryWatch>(m_bluez, changed);
}
