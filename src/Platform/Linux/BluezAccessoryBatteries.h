#pragma once

#include "Platform/AccessoryBatteries.h"

class BluezBluetooth;

// The batteries BlueZ reports (org.bluez.Battery1) for connected devices, each under the
// device's address. Nothing can be read while BlueZ cannot be reached. Changes are announced as
// BlueZ signals them (Battery1's PropertiesChanged among them), never polled.
class BluezAccessoryBatteries final : public AccessoryBatteries
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluezAccessoryBatteries)
public:
    // `bluez` must outlive this.
    explicit BluezAccessoryBatteries(const BluezBluetooth &bluez, QObject *parent = nullptr);

    AccessoryBatteryReport report() const override;
    bool canNotify() const override { return true; }

private:
    const BluezBluetooth &m_bluez;
};
