/*
 * Presents the batteries held by the shared BlueZ object as accessory reports. It stores nothing
 * itself: each report is built from the current list, and both of BlueZ's signals are passed on as
 * one change signal.
 */
#include "Platform/Linux/BluezAccessoryBatteries.h"

#include "Platform/Linux/BluezBluetooth.h"

BluezAccessoryBatteries::BluezAccessoryBatteries(const BluezBluetooth &bluez, QObject *parent)
    : AccessoryBatteries(parent),
      m_bluez(bluez)
{
    connect(&bluez, &BluezBluetooth::batteriesChanged, this, &AccessoryBatteries::changed);
    connect(&bluez, &BluezBluetooth::liveChanged, this, &AccessoryBatteries::changed);
}

AccessoryBatteryReport BluezAccessoryBatteries::report() const
{
    AccessoryBatteryReport report;
    if (!m_bluez.isLive()) {
        // Marks an empty list as unread, so it is not taken for a machine without accessory
        // batteries.
        report.incomplete = true;
        return report;
    }
    for (const BluezBluetooth::Battery &battery : m_bluez.batteries()) {
        AccessoryBattery entry;
        entry.addresses = {battery.address};
        entry.percentage = battery.percentage;
        report.batteries.append(entry);
    }
    return report;
}
