#pragma once

#include "Platform/DeviceRegistry.h"

class BluezBluetooth;

// The device registry as far as this system has one for accessories: the batteries BlueZ reports
// (org.bluez.Battery1) for connected devices, published under the Bluetooth device class with
// the device's address and its level. Other classes are empty; every query fails while BlueZ
// cannot be reached. Changes are announced as BlueZ signals them (Battery1's PropertiesChanged
// among them), never polled.
class BluezBatteryRegistry final : public DeviceRegistry
{
public:
    static QString deviceClass() { return QStringLiteral("IOBluetoothDevice"); }

    // `bluez` must outlive this.
    explicit BluezBatteryRegistry(const BluezBluetooth &bluez) : m_bluez(bluez) { }

    std::optional<QList<Entry>> matchingServices(const QString &className) const override;
    std::unique_ptr<Watch> watchChanges(std::function<void()> changed) override;

private:
    const BluezBluetooth &m_bluez;
};
