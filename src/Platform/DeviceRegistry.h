#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <optional>

// The system's device registry, where drivers publish what they know about connected devices
// (accessory batteries among it; on Linux: UPower and BlueZ battery properties).
class DeviceRegistry
{
public:
    // One registry entry: its identity and its properties (text as QString, data as QByteArray,
    // numbers, Booleans as bool).
    struct Entry
    {
        std::optional<quint64> entryID; // none when it cannot be read
        QVariantMap properties;
    };

    DeviceRegistry() = default;
    virtual ~DeviceRegistry() = default;
    DeviceRegistry(const DeviceRegistry &) = delete;
    DeviceRegistry &operator=(const DeviceRegistry &) = delete;

    // The entries of a registry class; none when the query fails.
    virtual std::optional<QList<Entry>> matchingServices(const QString &className) const = 0;
};
