#pragma once

#include "Platform/Bluetooth.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// BlueZ's adapters and devices as its object manager and signals describe them, indexed by object
// path. A change costs work for what it names only: it marks the devices it touched, and settle()
// then works out the connection of those alone (of every device only when an adapter came, went
// or switched its power). A device counts as connected while BlueZ says so and its adapter is
// powered. The table holds a bounded number of adapters and devices; more are ignored.
class BluezDeviceTable final
{
public:
    static constexpr int AdapterLimit = 64;
    static constexpr int DeviceLimit = 4096;

    class Device final : public BluetoothDevice
    {
    public:
        bool isConnected() const override { return connected; }
        std::optional<QString> addressString() const override;
        std::optional<QString> nameOrAddress() const override;

        quint64 entryID = 0; // stable for as long as BlueZ keeps the device
        QString address;
        QString alias;
        QString name;
        QString adapter;
        bool linked = false;    // BlueZ's Connected
        bool connected = false; // linked, on a powered adapter
        bool gone = false;      // BlueZ removed it
        bool touched = false;   // waits for the next settle
        std::optional<int> battery;
    };

    // What a settle found: each device whose connection changed, with its new state, and whether
    // a battery of a connected device changed, came or went.
    struct Settled
    {
        std::vector<std::pair<std::shared_ptr<Device>, bool>> changes;
        bool batteries = false;
    };

    // The interfaces of BlueZ's objects the table reads; changes to any other are of no use.
    static QStringList interfaces();

    // The interfaces and properties BlueZ gave for `path` (InterfacesAdded, PropertiesChanged or
    // its object manager's answer); true when a settle is due.
    bool apply(const QString &path, const QMap<QString, QVariantMap> &interfaces);
    // BlueZ removed `interfaces` from `path`; true when a settle is due. A device removed is
    // forgotten at once and announced disconnected by the next settle.
    bool remove(const QString &path, const QStringList &interfaces);
    Settled settle();
    // BlueZ went: every device says it is disconnected and the table is empty.
    void clear();

    bool knows(const QString &path) const { return m_adapters.contains(path) || m_devices.count(path) > 0; }
    const std::unordered_map<QString, std::shared_ptr<Device>> &devices() const { return m_devices; }
    // The adapters' paths and whether each is powered.
    const QMap<QString, bool> &adapters() const { return m_adapters; }

private:
    void touch(const std::shared_ptr<Device> &device);
    static void applyDevice(Device &device, const QVariantMap &properties);

    QMap<QString, bool> m_adapters; // object path to Powered
    std::unordered_map<QString, std::shared_ptr<Device>> m_devices;
    // Devices to work out at the next settle (those gone among them), each once.
    std::vector<std::shared_ptr<Device>> m_touched;
    bool m_touchedAll = false;
    bool m_batteriesChanged = false;
    quint64 m_nextID = 1;
};
