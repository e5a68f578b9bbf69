#pragma once

#include "Platform/Bluetooth.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include <map>

class QDBusMessage;
class QDBusServiceWatcher;

// Bluetooth devices as BlueZ (org.bluez, system bus) keeps them: its object manager is read once
// whenever the daemon appears, then followed through InterfacesAdded, InterfacesRemoved and
// PropertiesChanged, never polled. A device counts as connected while BlueZ says so and its
// adapter is powered; connections and disconnections are announced as they happen.
//
// This system has no per-application Bluetooth permission. What the permission stands for is
// whether BlueZ can be reached: allowed (3) while it answers, not determined (0) while it is
// missing or has not answered yet. A permission request waits for BlueZ's answer and reports an
// unsupported manager when there is no BlueZ to ask.
class BluezBluetooth final : public QObject, public Bluetooth
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BluezBluetooth)
public:
    static QString serviceName() { return QStringLiteral("org.bluez"); }

    // A connected device's battery as BlueZ reports it.
    struct Battery
    {
        quint64 entryID = 0; // stable for as long as BlueZ keeps the device
        QString address;
        int percentage = 0;
        bool operator==(const Battery &) const = default;
    };

    explicit BluezBluetooth(const QDBusConnection &bus, QObject *parent = nullptr);
    ~BluezBluetooth() override;

    int authorization() const override;
    std::unique_ptr<BluetoothAccessRequest> requestAccess(std::function<void(int managerState)> stateUpdated) override;
    std::unique_ptr<BluetoothNotification> registerForAuthorizationChanges(std::function<void()> changed) override;
    std::optional<QList<BluetoothDeviceRef>> pairedDevices() const override;
    std::unique_ptr<BluetoothNotification>
    registerForConnectNotifications(std::function<void(const BluetoothDeviceRef &)> connected) override;
    std::unique_ptr<BluetoothNotification>
    registerForDisconnectNotification(const BluetoothDeviceRef &device,
                                      std::function<void(const BluetoothDeviceRef &)> disconnected) override;

    bool isLive() const { return m_reach == Reach::live; }
    // The adapters' names ("hci0"), each followed by " (off)" while it is not powered.
    QStringList adapters() const;
    // The batteries of the connected devices that report one.
    QList<Battery> batteries() const;

Q_SIGNALS:
    void liveChanged();

private Q_SLOTS:
    void onInterfacesAdded(const QDBusMessage &message);
    void onInterfacesRemoved(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    enum class Reach { unknown, live, missing };
    class Device;
    class Handle;
    struct Listener
    {
        enum class Kind { authorization, connect, disconnect, request } kind;
        const Device *device = nullptr; // for a disconnect
        std::function<void(const BluetoothDeviceRef &)> deviceCall;
        std::function<void()> changed;
        std::function<void(int)> request;
    };

    void watchSignals(bool on);
    void readObjects();
    void vanish();
    void setReach(Reach reach);
    void apply(const QString &path, const QMap<QString, QVariantMap> &interfaces);
    void applyDevice(Device &device, const QVariantMap &properties);
    // Works out every device's connection again and announces those that changed.
    void refreshConnections();
    quint64 addListener(Listener listener);
    std::unique_ptr<BluetoothNotification> listen(Listener listener);
    std::vector<quint64> listenerIDs(Listener::Kind kind, const Device *device = nullptr) const;
    void answerRequests();

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    Reach m_reach = Reach::missing;
    // Answers of an earlier appearance are dropped.
    quint64 m_generation = 0;
    QMap<QString, bool> m_adapters; // object path to Powered
    std::map<QString, std::shared_ptr<Device>> m_devices;
    std::map<quint64, Listener> m_listeners;
    quint64 m_nextID = 1;
};
