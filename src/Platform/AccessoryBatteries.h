#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QStringList>

#include <optional>

// One accessory's battery as its driver reports it.
struct AccessoryBattery
{
    // The hardware addresses the driver gives for the accessory, as text with or without
    // separators, the most specific first: the first that names a connected Bluetooth device is
    // the accessory's.
    QStringList addresses;
    // Levels in whole percent (0 to 100): the device's own, and the left and right bud's and the
    // case's of a pair of earbuds; none where the driver reports none.
    std::optional<int> percentage;
    std::optional<int> leftPercentage;
    std::optional<int> rightPercentage;
    std::optional<int> casePercentage;

    bool operator==(const AccessoryBattery &) const = default;
};

// What the accessories' drivers report at one moment.
struct AccessoryBatteryReport
{
    // Each accessory once, in the system's order.
    QList<AccessoryBattery> batteries;
    // A source of reports could not be read, so an accessory missing here may still have a battery.
    bool incomplete = false;

    bool operator==(const AccessoryBatteryReport &) const = default;
};

// The batteries of connected accessories (on Linux: the batteries BlueZ reports), kept current by
// the backend.
class AccessoryBatteries : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccessoryBatteries)
public:
    using QObject::QObject;
    ~AccessoryBatteries() override = default;

    virtual AccessoryBatteryReport report() const = 0;
    // Whether changed() will be delivered; without it callers poll.
    virtual bool canNotify() const = 0;

Q_SIGNALS:
    // A battery changed, came or went, or a source of reports came or went. Delivered on the main
    // thread.
    void changed();
};
