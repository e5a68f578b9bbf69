#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <functional>
#include <memory>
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

    // A registration for change notices; ending it ends the notices.
    class Watch
    {
    public:
        Watch() = default;
        virtual ~Watch() = default;
        Watch(const Watch &) = delete;
        Watch &operator=(const Watch &) = delete;
    };
    // Calls `changed` on the main thread whenever entries may have changed, for as long as the
    // watch lives; null from a registry that announces nothing, which its readers poll instead.
    virtual std::unique_ptr<Watch> watchChanges(std::function<void()> /*changed*/) { return nullptr; }
};
