#pragma once

#include "Base/Scheduler.h"
#include "Platform/Bluetooth.h"
#include "Platform/Linux/BluezDeviceTable.h"

#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtDBus/QDBusConnection>

#include <map>
#include <unordered_map>
#include <vector>

class QDBusMessage;
class QDBusServiceWatcher;

// Bluetooth devices as BlueZ (org.bluez, system bus) keeps them: its object manager is read once
// whenever the daemon appears, then followed through InterfacesAdded, InterfacesRemoved and
// PropertiesChanged, never polled (the devices themselves: BluezDeviceTable). Connections,
// disconnections and battery changes are announced together at most every few tens of
// milliseconds, so a peer that floods the bus with devices costs work in proportion to what it
// sends.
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

    // `scheduler` must outlive it.
    BluezBluetooth(const QDBusConnection &bus, Scheduler &scheduler, QObject *parent = nullptr);
    ~BluezBluetooth() override;

    int authorization() const override;
    // BlueZ has no per-application permission: it serves every program while it runs.
    bool asksPermission() const override { return false; }
    std::optional<QString> missingService() const override;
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
    // The battery of a connected device changed, came or went.
    void batteriesChanged();

private Q_SLOTS:
    void onInterfacesAdded(const QDBusMessage &message);
    void onInterfacesRemoved(const QDBusMessage &message);
    void onPropertiesChanged(const QDBusMessage &message);

private:
    enum class Reach { unknown, live, missing };
    using Device = BluezDeviceTable::Device;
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
    // A refresh once the current burst of changes is in.
    void scheduleRefresh(bool due);
    // Works out the connection of each device that changed and announces those that did.
    void refreshConnections();
    quint64 addListener(Listener listener);
    void removeListener(quint64 id);
    std::unique_ptr<BluetoothNotification> listen(Listener listener);
    std::vector<quint64> listenerIDs(Listener::Kind kind, const Device *device = nullptr) const;
    void answerRequests();

    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    // BlueZ's unique name; only it speaks for the service.
    QString m_owner;
    Reach m_reach = Reach::missing;
    // Answers of an earlier appearance are dropped.
    quint64 m_generation = 0;
    BluezDeviceTable m_table;
    Scheduler &m_scheduler;
    // Runs while a burst of changes waits to be announced.
    ScheduledTask m_refresh;
    std::map<quint64, Listener> m_listeners;
    // The disconnect listeners by device, so that a disconnection finds its own at once.
    std::unordered_multimap<const Device *, quint64> m_disconnectListeners;
    quint64 m_nextID = 1;
};
